#pragma once

#include "import/CellSource.h"

#include <functional>
#include <memory>
#include <QString>

namespace zz {

// The cell source that reads `path`: CsvCellSource for delimited text (.csv, .tsv, .txt) in
// either reader mode; with the internal reader OdsCellSource for an OpenDocument spreadsheet
// (.ods), XlsCellSource for an .xls it takes and XlsxCellSource for the rest; otherwise, and for
// the .xls files left over, AutomationCellSource.
// MakeCellSource() hands out a source that makes this choice when it is opened.
std::unique_ptr<CellSource> MakeCellSourceFor(const QString& path, bool internal);

// The cell source of a reader mode (true: internal), the reader's CellSourceFactory of every
// run: it picks by the path when it is opened.
std::unique_ptr<CellSource> MakeCellSource(bool internal);

// Called with the source that was chosen for a path, before it opens the path: a caller sets
// what only one kind of source knows (the window's wait handler for LibreOffice).
using CellSourcePreparer = std::function<void(CellSource&)>;

// MakeCellSource() whose chosen source is handed to `prepare` before it opens.
std::unique_ptr<CellSource> MakePreparedCellSource(bool internal, CellSourcePreparer prepare);

} // namespace zz

#pragma once

#include "import/CellSource.h"

#include <functional>
#include <memory>
#include <QString>

namespace zz {

// The cell source that reads `path`: CsvCellSource for delimited text (.csv, .tsv, .txt) in
// either reader mode; with the internal reader XlsCellSource for an .xls it takes, otherwise
// XlsxCellSource; AutomationCellSource for the automation mode and the .xls files left over.
// MakeCellSource() hands out a source that makes this choice when it is opened.
std::unique_ptr<CellSource> MakeCellSourceFor(const QString& path, bool internal);

// Called with the source that was chosen for a path, before it opens the path: a caller sets
// what only one kind of source knows (the window's wait handler for LibreOffice).
using CellSourcePreparer = std::function<void(CellSource&)>;

// MakeCellSource() whose chosen source is handed to `prepare` before it opens.
std::unique_ptr<CellSource> MakePreparedCellSource(bool internal, CellSourcePreparer prepare);

} // namespace zz

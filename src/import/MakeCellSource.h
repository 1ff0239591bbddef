#pragma once

#include "import/CellSource.h"

#include <memory>
#include <QString>

namespace zz {

// The cell source that reads `path`: CsvCellSource for delimited text (.csv, .tsv, .txt) in
// either reader mode, otherwise XlsxCellSource (internal) or AutomationCellSource.
// MakeCellSource() hands out a source that makes this choice when it is opened.
std::unique_ptr<CellSource> MakeCellSourceFor(const QString& path, bool internal);

} // namespace zz

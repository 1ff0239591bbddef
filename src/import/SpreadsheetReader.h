#pragma once

#include "import/CellSource.h"
#include "import/ImportReporter.h"
#include "support/LineSink.h"
#include "support/Material.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <QString>

namespace zz {

// Which cell source reads workbooks: our own reader (true) or the spreadsheet application.
bool UseInternalReader();
void SetUseInternalReader(bool internal);

using ArticleCallback = std::function<void(const TMaterial&)>;
// Makes the cell source for the reader mode (true: internal).
using CellSourceFactory = std::function<std::unique_ptr<CellSource>(bool internal)>;

// The cell source of the current reader mode; delimited text is read by CsvCellSource in either
// mode (see import/MakeCellSource.h).
std::unique_ptr<CellSource> MakeCellSource(bool internal);

// Reads one workbook: heading matching in the heading row of the mapping file read last
// (TakeMappingFileSetup; row 1 without one), with the field-mapping dialog through `reporter`
// when a required column is missing, then every data row from the row below the heading row to
// the first row without article number or first description. 0 when the rows were read, -1 when the table was
// rejected. Failures to open the workbook, to read a heading cell and a workbook found damaged
// while reading (WorkbookDamaged) throw zz::Error, as do failures of the callback; any other cell
// that cannot be read gives the empty text. The workbook is closed in every case.
std::int32_t ReadArtikelFromExcel(const QString& path, LineSink& errors, bool keepLineBreaks,
                                  const ArticleCallback& callback, ImportReporter& reporter,
                                  const CellSourceFactory& factory = MakeCellSource);

} // namespace zz

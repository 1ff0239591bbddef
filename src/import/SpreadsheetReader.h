#pragma once

#include "import/CellSource.h"
#include "import/FieldCatalogue.h"
#include "import/ImportReporter.h"
#include "support/LineSink.h"
#include "support/Material.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <QString>
#include <utility>

namespace zz {

using ArticleCallback = std::function<void(const TMaterial&)>;
// Makes the cell source for the reader mode (true: internal).
using CellSourceFactory = std::function<std::unique_ptr<CellSource>(bool internal)>;

// What one reader run is given besides the workbook, chosen anew for every run.
struct ReaderOptions {
    ReaderOptions() = default;
    ReaderOptions(bool internal, CellSourceFactory factory)
        : internalReader(internal), cellSources(std::move(factory))
    {
    }

    // Which cell source reads the workbook: our own reader (true) or the spreadsheet application.
    bool internalReader = true;
    CellSourceFactory cellSources; // required
    // From the run's mapping file (standard headings in row 1 without one).
    int headingRow = 1;
    FieldTexts expected = StandardHeadings();
    QString mapFile; // for the field-mapping dialog; empty: the run read none
};

// Reads one workbook: heading matching in the options' heading row with their expected headings,
// with the field-mapping dialog through `reporter` when a required column is missing, then every
// data row from the row below the heading row to the first row without article number or first
// description. 0 when the rows were read, -1 when the table was rejected. Failures to open the
// workbook, to read a heading cell and a workbook found damaged while reading (WorkbookDamaged)
// throw zz::Error, as do failures of the callback; any other cell that cannot be read gives the
// empty text. The workbook is closed in every case.
std::int32_t ReadArtikelFromExcel(const QString& path, LineSink& errors, bool keepLineBreaks,
                                  const ArticleCallback& callback, ImportReporter& reporter,
                                  const ReaderOptions& options);

} // namespace zz

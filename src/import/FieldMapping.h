#pragma once

#include "import/FieldCatalogue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <QString>
#include <QStringList>

namespace zz {

// The column of every catalogue field (index 1 to 27, 1-based column numbers, 0 = no column);
// entry 0 is unused.
using SpaltenIndexTable = std::array<std::int32_t, ArtikelFeldAnzahl + 1>;

// The headings of one row: per column from column 1 on, the cell's text as the workbook writes
// it and its header key; both end with the last column whose key is not empty.
struct HeadingRow {
    QStringList texts;
    QStringList keys;
};

// What the field-mapping dialog works on, and what it hands back when confirmed.
struct FieldMappingRequest {
    HeadingRow headings;       // of the heading row; `keys` is the header list
    int headingRow = 1;        // 1-based; the dialog may choose another row
    SpaltenIndexTable table{}; // in: the columns matched so far; out: the dialog's table
    // The headings the run expects per field (its mapping file over the catalogue names).
    FieldTexts expected = StandardHeadings();
    // The headings of another row (1-based); may throw zz::Error. Empty: the row is fixed.
    std::function<HeadingRow(int row)> readHeadingRow;
    QString workbookPath; // a saved mapping is offered as this path with ".txt" appended
    // The mapping file read for this run (empty: none); a saved mapping keeps its [Static] values.
    QString mapFile;
};

} // namespace zz

#pragma once

#include "import/xlsx/XlsxFailure.h"

#include <cstddef>
#include <new>
#include <QString>
#include <vector>

namespace zz {

// What the workbook's and the OpenDocument's cell sources share. Both stream their table from
// its start and keep only the columns announced (`wanted`, by column; empty keeps every one); a
// row before the one held, or a column not kept, has the table read again from its start.

// The columns to keep, by column: 1 for each of `columns` below `maxColumns`.
inline std::vector<char> WantedColumns(const std::vector<int>& columns, int maxColumns)
{
    std::vector<char> wanted(std::size_t(maxColumns), 0);
    for (const int column : columns) {
        if (column >= 0 && column < maxColumns)
            wanted[std::size_t(column)] = 1;
    }
    return wanted;
}

// Brings a source to `row` for a read of `column` with its `ensureRow(row)`. A column that was
// not announced is kept from now on, and the row is read again with it (`restartPending`). What
// the reading throws goes to `damaged(cause)`, which throws.
template <typename EnsureRow, typename Damaged>
void ReachCell(std::vector<char>& wanted, bool& restartPending, int column, int row, EnsureRow&& ensureRow,
               Damaged&& damaged)
{
    try {
        if (!wanted.empty() && !wanted[std::size_t(column)]) {
            wanted[std::size_t(column)] = 1;
            restartPending = true;
        }
        ensureRow(row);
    } catch (const XlsxFailure& e) {
        damaged(e.message());
    } catch (const std::bad_alloc&) {
        damaged(QStringLiteral("Der Speicher reicht nicht aus."));
    }
}

} // namespace zz

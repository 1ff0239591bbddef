#pragma once

#include "import/xlsx/XlsxSheetParser.h"

#include <memory>
#include <QString>
#include <vector>

namespace zz {

class XlsxEntryStream;

// Inflates and parses a worksheet on a thread of its own, a few hundred rows ahead of the
// reader, keeping only the wanted columns. The reader's side answers like SheetParser: one row
// per nextRow(), its cells by column. Damage found ahead is thrown when the reader reaches it,
// after every row before it was delivered.
class SheetRowPrefetcher {
public:
    // `wanted` is indexed by column and must not be empty.
    SheetRowPrefetcher(std::unique_ptr<XlsxEntryStream> stream, const QString& partName, int maxDepth,
                       std::vector<char> wanted);
    ~SheetRowPrefetcher();
    SheetRowPrefetcher(const SheetRowPrefetcher&) = delete;
    SheetRowPrefetcher& operator=(const SheetRowPrefetcher&) = delete;

    // Moves to the next row; false at the end of the worksheet. Throws XlsxFailure.
    bool nextRow();
    // The 0-based index of the row just read.
    int row() const;
    // The cell of the row just read in that column, or nullptr.
    const SheetCell* cell(int column) const;

private:
    struct Shared;
    struct Batch;

    void releaseRowSlots();

    std::unique_ptr<Shared> m_shared;
    std::unique_ptr<Batch> m_batch; // the batch being read (reader's side)
    std::size_t m_next = 0;         // the next row of m_batch
    std::size_t m_current = 0;      // the row just read of m_batch
    std::vector<int> m_slot;        // column -> index into the batch's cells, -1 for none
    std::vector<int> m_slotted;     // the columns set in m_slot
};

} // namespace zz

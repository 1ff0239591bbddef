#pragma once

#include "import/xlsx/XlsxCellText.h"
#include "import/xlsx/XlsxSheetParser.h"

#include <cstdint>
#include <memory>
#include <QString>
#include <vector>

namespace zz {

class XlsxArchive;
class XlsxEntryStream;

// Inflates and parses a worksheet on a thread of its own, a few hundred rows ahead of the
// reader, keeping only the wanted columns, and works out the text of each kept cell there too.
// The reader's side answers like SheetParser: one row per nextRow(), its cells by column. Damage
// found ahead is thrown when the reader reaches it, after every row before it was delivered; a
// damaged cell only when the reader asks for its text.
//
// A prefetcher may start before the shared strings and styles are read: it then keeps the rows
// as stored (at most `backlogBytes` of them, then it waits) and works out their texts once
// contextReady() says the context is complete.
class SheetRowPrefetcher {
public:
    // `wanted` is indexed by column; empty keeps every column. What `context` points to must stay
    // unchanged while the prefetcher lives, and is not looked at before contextReady() when
    // `contextComplete` is false. `archive`, if given, is the one `stream` reads from: the
    // prefetcher keeps it until the stream is closed.
    SheetRowPrefetcher(std::unique_ptr<XlsxEntryStream> stream, const QString& partName, int maxDepth,
                       std::vector<char> wanted, const CellContext& context, bool contextComplete = true,
                       std::uint64_t backlogBytes = 0, std::unique_ptr<XlsxArchive> archive = nullptr);
    ~SheetRowPrefetcher();
    SheetRowPrefetcher(const SheetRowPrefetcher&) = delete;
    SheetRowPrefetcher& operator=(const SheetRowPrefetcher&) = delete;

    // The context is complete from now on: the rows kept as stored get their texts.
    void contextReady();
    // Keeps only these columns (indexed by column) of the rows parsed from now on. False, and
    // nothing changes, when the set has a column the rows parsed so far may lack.
    bool narrow(const std::vector<char>& wanted);

    // Moves to the next row; false at the end of the worksheet. Throws XlsxFailure.
    bool nextRow();
    // The 0-based index of the row just read.
    int row() const;
    // CellText of that cell, or the empty text when there is none; the view stays valid until
    // the next row. Throws XlsxFailure with CellText's cause for a damaged cell.
    QStringView text(int column) const;

private:
    struct Shared;
    struct Batch;

    void releaseRowSlots();

    std::unique_ptr<Shared> m_shared;
    std::vector<char> m_kept;       // the columns the filler keeps; empty: every column
    const Batch* m_batch = nullptr; // the batch being read (reader's side)
    std::size_t m_next = 0;         // the next row of m_batch
    std::size_t m_current = 0;      // the row just read of m_batch
    std::vector<int> m_slot;        // column -> index into the batch's cells, -1 for none
    std::vector<int> m_slotted;     // the columns set in m_slot
};

} // namespace zz

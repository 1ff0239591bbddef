#pragma once

#include "import/xlsx/XlsxXml.h"
#include "support/LargeMemory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zz {

// The shared-string table, stored compactly: every text in UTF-8 one after the other, with the
// end of each. Rich-text runs are joined, phonetic runs left out, `_xHHHH_` escapes decoded.
class SharedStringTable {
public:
    // The longest text of one entry that is read at all, in UTF-8 bytes (a cell holds at most
    // 32,767 characters, a few hundred KiB).
    static constexpr std::size_t kMostItemBytes = std::size_t(64) << 20;

    explicit SharedStringTable(std::uint64_t limitBytes = XlsxLimits().maxSharedStringBytes)
        : m_limit(limitBytes)
    {
    }

    std::size_t size() const { return m_ends.size(); }
    // The UTF-8 text of entry `index` (index < size()).
    std::string_view at(std::size_t index) const;
    // Throws XlsxFailure, the table unchanged, where the entry would take the table beyond its
    // limit or is longer than kMostItemBytes.
    void append(std::string_view utf8);
    // Throws the same failure where an entry of this many bytes, still being read, cannot be
    // taken.
    void checkRoom(std::size_t itemBytes) const;
    void clear();
    // Forgets the texts but keeps the room reserved for them.
    void reset();
    // Makes room for the texts of a part of this many bytes in one go (the texts are shorter
    // than their XML), so the table is not copied over and over as it grows.
    void reserveForPart(std::uint64_t partBytes);
    // The table is complete: no more pages are made ready ahead of it.
    void doneFilling() { m_ahead.reset(); }

private:
    std::uint64_t m_limit;
    std::string m_text;
    std::vector<std::uint32_t> m_ends;
    // Clears the pages of the reserved room on another thread just ahead of the texts.
    std::unique_ptr<PagesAhead> m_ahead;
    const char* m_aheadOf = nullptr; // the room m_ahead works on
};

// Parses a shared-string part; throws XlsxFailure naming `partName` on malformed or hostile XML.
void ParseSharedStrings(const ChunkReader& read, const QString& partName, int maxDepth,
                        SharedStringTable& table);

// Reads a shared-string part of the plain shape most writers give it (one <t> per item, no
// rich text, no comments) several times faster than the XML parser. Returns false as soon as
// the part has anything else, also anything malformed; the part must then be read again with
// ParseSharedStrings, which gives the same table or the error.
bool ParseSimpleSharedStrings(const ChunkReader& read, SharedStringTable& table);

// The same for a part held in memory (fuzzing, tests).
SharedStringTable ParseSharedStringsXml(std::string_view bytes);

// Decodes the `_xHHHH_` escapes of stored text (`_x005F_` stands for the underscore itself).
void AppendUnescaped(std::string& out, std::string_view text);

} // namespace zz

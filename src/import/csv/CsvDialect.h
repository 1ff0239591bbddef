#pragma once

#include <cstddef>

namespace zz {

// How a delimited text file is laid out, as found from its first bytes.
struct CsvDialect {
    char separator = ';';
    // Bytes at the start that are no record: an Excel-style "sep=;" line naming the separator.
    std::size_t skipBytes = 0;
    int skippedLines = 0;
};

// The bytes at the start of a file that the dialect is found from.
constexpr std::size_t CsvDialectSampleBytes = 64 * 1024;

// The dialect of text whose first `size` bytes are `data` (`whole`: that is all of it). A first
// line "sep=X" names the separator; otherwise it is the one of ; TAB , | that splits the records
// of the sample into the most records with one and the same number of fields (more than one),
// then into the most fields; ';' when none does.
CsvDialect DetectCsvDialect(const char* data, std::size_t size, bool whole);

} // namespace zz

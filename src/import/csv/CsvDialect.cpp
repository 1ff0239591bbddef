/*
 * Picks the separator of delimited text from its first bytes. A leading "sep=" line decides at
 * once; otherwise the tokenizer splits the same sample once per candidate. The scores are compared
 * as pairs, so the number of records of equal length outweighs the number of fields.
 */
#include "import/csv/CsvDialect.h"

#include "import/csv/CsvTokenizer.h"

#include <algorithm>
#include <map>

namespace zz {

namespace {

constexpr int SampleRecords = 100;

// How well `separator` splits the sample: records that have the most common field count, and
// that count; (0, 0) when it never splits a record.
std::pair<int, std::size_t> Score(const char* data, std::size_t size, bool whole, char separator)
{
    CsvTokenizer tokenizer(separator);
    std::map<std::size_t, int> counts;
    std::size_t at = 0;
    for (int n = 0; n < SampleRecords; ++n) {
        // A record cut off by the end of the sample gives NeedMore and is left out, since its
        // field count could be too low.
        if (tokenizer.scan(data, size, at, whole, 4096) != CsvScan::Record)
            break;
        const auto& fields = tokenizer.fields();
        const bool blank = fields.size() == 1 && fields[0].begin == fields[0].end;
        if (!blank)
            ++counts[fields.size()];
        at = tokenizer.recordEnd();
    }
    std::pair<int, std::size_t> best{0, 0};
    for (const auto& [fields, records] : counts) {
        // With 2 records of one field, 5 of three and 5 of four, the result is (5, 4).
        if (fields > 1 && std::pair(records, fields) > best)
            best = {records, fields};
    }
    return best;
}

} // namespace

CsvDialect DetectCsvDialect(const char* data, std::size_t size, bool whole)
{
    CsvDialect dialect;
    // "sep=X" alone on the first line.
    if (size >= 5 && std::equal(data, data + 4, "sep=") && data[4] != '"' &&
        (data[4] == '\t' || (data[4] > ' ' && static_cast<unsigned char>(data[4]) < 0x7F))) {
        std::size_t end = 5;
        if (end == size || data[end] == '\n' || data[end] == '\r') {
            if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
                ++end;
            dialect.separator = data[4];
            // "sep=;" without a line end skips 5 bytes, held there by the minimum; with CR LF, end
            // is 6 and 7 are skipped.
            dialect.skipBytes = std::min(end + 1, size);
            dialect.skippedLines = 1;
            return dialect;
        }
    }

    const std::size_t sampled = std::min(size, CsvDialectSampleBytes);
    const bool sampleWhole = whole && sampled == size;
    std::pair<int, std::size_t> best{0, 0};
    for (const char candidate : {';', '\t', ',', '|'}) {
        const auto score = Score(data, sampled, sampleWhole, candidate);
        // On a tie the earlier candidate stays: records like "a;b,c" score the same for both
        // separators and give the semicolon.
        if (score > best) {
            best = score;
            dialect.separator = candidate;
        }
    }
    return dialect;
}

} // namespace zz

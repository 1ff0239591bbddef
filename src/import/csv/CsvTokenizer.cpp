/*
 * Finds the records and fields of delimited text as byte offsets, without copying, and turns a
 * quoted field into its text in a separate step. A scan resumes nothing from the one before: after
 * NeedMore the caller scans again from the same record start with more bytes in the buffer. Fields
 * and offsets describe the latest scan only.
 */
#include "import/csv/CsvTokenizer.h"

namespace zz {

CsvTokenizer::CsvTokenizer(char separator) : m_separator(separator)
{
    // A cell of a workbook holds every other control character (a backspace keeps a text
    // together when it is wrapped): only NUL shows a binary file.
    m_class[0] = Control;
    m_class['\r'] = Cr;
    m_class['\n'] = Lf;
    m_class['"'] = Quote;
    m_class[static_cast<unsigned char>(separator)] = Separator;
}

CsvScan CsvTokenizer::scan(const char* data, std::size_t size, std::size_t from, bool final,
                           std::size_t maxFields)
{
    m_fields.clear();
    m_lineEnds = 0;
    // Data that ends with a line end has no further, empty record: the next scan gives End.
    if (from >= size)
        return final ? CsvScan::End : CsvScan::NeedMore;

    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const auto classOf = [this, bytes](std::size_t i) { return m_class[bytes[i]]; };
    std::size_t i = from;
    std::size_t fieldBegin = from;
    // Fields past maxFields are dropped, but the scan still runs to the record's true end. Offsets
    // are stored in 32 bits, so positions in the buffer must fit into them.
    const auto endField = [&](std::size_t end) {
        if (m_fields.size() < maxFields)
            m_fields.push_back({std::uint32_t(fieldBegin), std::uint32_t(end)});
    };
    const auto binary = [&](std::size_t at) {
        m_recordEnd = at;
        return CsvScan::Binary;
    };

    for (;;) {
        // At the start of a field.
        if (i < size && bytes[i] == '"') {
            ++i;
            for (;;) {
                while (i < size && classOf(i) == Plain)
                    ++i;
                if (i >= size)
                    return final ? CsvScan::Unclosed : CsvScan::NeedMore;
                const std::uint8_t c = classOf(i);
                if (c == Quote) {
                    // A quote in the last byte may close the field or be the first half of a
                    // doubled one; only the next byte tells.
                    if (i + 1 >= size && !final)
                        return CsvScan::NeedMore;
                    if (i + 1 < size && bytes[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break; // closed; what follows up to the separator is plain text
                }
                if (c == Control)
                    return binary(i);
                if (c == Cr) {
                    if (i + 1 >= size && !final)
                        return CsvScan::NeedMore;
                    if (i + 1 < size && bytes[i + 1] == '\n')
                        ++i;
                    ++m_lineEnds;
                } else if (c == Lf) {
                    ++m_lineEnds;
                }
                ++i; // a separator inside quotes is text
            }
        }
        // Unquoted text, or the rest after a closing quote.
        for (;;) {
            while (i < size && (classOf(i) == Plain || classOf(i) == Quote))
                ++i;
            if (i >= size) {
                if (!final)
                    return CsvScan::NeedMore;
                endField(i);
                m_contentEnd = m_recordEnd = i;
                return CsvScan::Record;
            }
            const std::uint8_t c = classOf(i);
            if (c == Control)
                return binary(i);
            if (c == Separator) {
                endField(i);
                // A separator at the very end opens one more, empty field: "a;" as final data
                // gives [0, 1) and [2, 2).
                fieldBegin = ++i;
                break;
            }
            // A line end closes the record.
            if (c == Cr && i + 1 >= size && !final)
                return CsvScan::NeedMore;
            endField(i);
            m_contentEnd = i;
            // CR LF is passed as one line end: for "a" CR LF scanned from 0, contentEnd is 1,
            // recordEnd is 3 and m_lineEnds is 1.
            i += (c == Cr && i + 1 < size && bytes[i + 1] == '\n') ? 2 : 1;
            ++m_lineEnds;
            m_recordEnd = i;
            return CsvScan::Record;
        }
    }
}

// The bytes "a""b"c, quotes included, become a"bc: the doubled quote gives one, the next single
// quote closes, and the c after it is appended as it stands.
void CsvUnquote(const char* begin, const char* end, std::vector<char>& out)
{
    if (!CsvIsQuoted(begin, end)) {
        out.insert(out.end(), begin, end);
        return;
    }
    const char* p = begin + 1;
    while (p < end) {
        if (*p == '"') {
            if (p + 1 < end && p[1] == '"') {
                out.push_back('"');
                p += 2;
                continue;
            }
            out.insert(out.end(), p + 1, end); // after the closing quote: text as written
            return;
        }
        out.push_back(*p++);
    }
}

} // namespace zz

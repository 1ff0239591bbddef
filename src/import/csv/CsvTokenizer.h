#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zz {

// One field of a record: the bytes [begin, end) of the scanned buffer as written, quotes included.
struct CsvField {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

// What CsvTokenizer::scan() found.
enum class CsvScan {
    Record,   // a whole record; fields() and recordEnd() describe it
    NeedMore, // the buffer ends inside the record and more bytes may follow
    End,      // no bytes left
    Binary,   // a NUL byte, which no text holds (problemOffset())
    Unclosed, // the last record opens a quote that the data never closes
};

// Splits records of delimited text (RFC 4180 quoting) in a byte buffer whose separator, quote and
// line ends are ASCII, as in UTF-8 and Windows-1252. A field that starts with a quote runs to the
// matching quote, with doubled quotes, separators and line breaks inside it; anything after the
// closing quote, and a quote anywhere else, is ordinary text. Line ends are CR LF, LF or CR.
// A NUL byte makes the data binary; every other control character is text, as in a workbook's
// cells. The tokenizer only finds boundaries: CsvUnquote() gives a field's text.
class CsvTokenizer {
public:
    explicit CsvTokenizer(char separator);

    char separator() const { return m_separator; }

    // Scans the record starting at `from` in data[0, size). `final`: no bytes follow the buffer.
    // At most `maxFields` fields are kept; the rest of a longer record is scanned and dropped.
    CsvScan scan(const char* data, std::size_t size, std::size_t from, bool final, std::size_t maxFields);

    const std::vector<CsvField>& fields() const { return m_fields; }
    // After Record: where the next record starts, and the line ends passed on the way there.
    std::size_t recordEnd() const { return m_recordEnd; }
    // After Record: where its line end starts.
    std::size_t contentEnd() const { return m_contentEnd; }
    int lineEnds() const { return m_lineEnds; }
    // After Binary: the offending byte, and the line ends before it since `from`.
    std::size_t problemOffset() const { return m_recordEnd; }

private:
    enum Class : std::uint8_t { Plain, Separator, Cr, Lf, Quote, Control };

    char m_separator;
    std::array<std::uint8_t, 256> m_class{};
    std::vector<CsvField> m_fields;
    std::size_t m_recordEnd = 0;
    std::size_t m_contentEnd = 0;
    int m_lineEnds = 0;
};

// Appends the text of a field as written to `out`: without its enclosing quotes and with doubled
// quotes single, when it starts with a quote; unchanged otherwise.
void CsvUnquote(const char* begin, const char* end, std::vector<char>& out);

// True when the field starts with a quote and so needs CsvUnquote().
inline bool CsvIsQuoted(const char* begin, const char* end)
{
    return begin != end && *begin == '"';
}

} // namespace zz

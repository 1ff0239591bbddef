#pragma once

#include <cstdint>
#include <QByteArray>
#include <QString>
#include <string_view>
#include <vector>

namespace zz {

// The record types the reader looks at.
namespace biff {
constexpr std::uint16_t Formula = 0x0006;
constexpr std::uint16_t Eof = 0x000A;
constexpr std::uint16_t DateMode = 0x0022;
constexpr std::uint16_t FilePass = 0x002F;
constexpr std::uint16_t Continue = 0x003C;
constexpr std::uint16_t Window1 = 0x003D;
constexpr std::uint16_t CodePage = 0x0042;
constexpr std::uint16_t BoundSheet = 0x0085;
constexpr std::uint16_t MulRk = 0x00BD;
constexpr std::uint16_t MulBlank = 0x00BE;
constexpr std::uint16_t RString = 0x00D6;
constexpr std::uint16_t Xf = 0x00E0;
constexpr std::uint16_t Sst = 0x00FC;
constexpr std::uint16_t LabelSst = 0x00FD;
constexpr std::uint16_t Blank = 0x0201;
constexpr std::uint16_t Number = 0x0203;
constexpr std::uint16_t Label = 0x0204;
constexpr std::uint16_t BoolErr = 0x0205;
constexpr std::uint16_t String = 0x0207;
constexpr std::uint16_t Rk = 0x027E;
constexpr std::uint16_t Format = 0x041E;
constexpr std::uint16_t Bof = 0x0809;
} // namespace biff

inline std::uint16_t BiffU16(const char* p)
{
    return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8);
}

inline std::uint32_t BiffU32(const char* p)
{
    return std::uint32_t(BiffU16(p)) | std::uint32_t(BiffU16(p + 2)) << 16;
}

// One record of a workbook stream: its type and its body.
struct BiffRecord {
    std::uint16_t type = 0;
    std::size_t offset = 0; // of its header in the stream
    std::string_view body;
};

// Walks the records of a workbook stream from a given offset. A record whose body runs past the
// end of the stream throws XlsFailure.
class BiffRecordReader {
public:
    BiffRecordReader(const QByteArray& stream, std::size_t offset);

    // The next record; false at the end of the stream.
    bool next(BiffRecord& record);
    // The type of the record that next() would read; 0 at the end of the stream.
    std::uint16_t peekType() const;

private:
    const QByteArray& m_stream;
    std::size_t m_offset;
};

// The bytes of a record and of the CONTINUE records after it, read as one sequence. Strings of
// BIFF8 whose characters are split by a CONTINUE carry a new option byte at the split; the text
// readers here take it. Reading past the end throws XlsFailure.
class BiffPieces {
public:
    explicit BiffPieces(std::vector<std::string_view> pieces) : m_pieces(std::move(pieces)) {}

    bool atEnd();
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    void skip(std::uint64_t count);
    // A BIFF8 string with a 16-bit (`wideCount`) or 8-bit character count, its option byte, and
    // the rich-text and phonetic data after it skipped when `extended` (as in the shared strings).
    QString unicodeString(bool wideCount, bool extended);
    // A BIFF5 string: a 16-bit or 8-bit byte count, the bytes in the workbook's code page.
    QString byteString(bool wideCount, int codePage);

private:
    std::size_t left() const { return m_pieces[m_piece].size() - m_at; }
    // Moves to the next piece when this one is used up; false when there is none.
    bool advance();
    const char* take(std::size_t count);

    std::vector<std::string_view> m_pieces;
    std::size_t m_piece = 0;
    std::size_t m_at = 0;
};

// Text in a code page of the workbook (BIFF5), as the CODEPAGE record names it.
QString DecodeCodePage(const char* data, std::size_t size, int codePage);

} // namespace zz

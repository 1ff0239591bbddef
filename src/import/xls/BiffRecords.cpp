#include "import/xls/BiffRecords.h"

#include "import/xls/XlsFailure.h"
#include "support/CodePages.h"
#include "support/Cp1252.h"

using namespace Qt::StringLiterals;

namespace zz {

namespace {

[[noreturn]] void TooShort()
{
    throw XlsFailure(u"Ein Eintrag der Arbeitsmappe ist kürzer als sein Inhalt."_s);
}

} // namespace

BiffRecordReader::BiffRecordReader(const QByteArray& stream, std::size_t offset)
    : m_stream(stream), m_offset(offset)
{
}

bool BiffRecordReader::next(BiffRecord& record)
{
    const auto size = std::size_t(m_stream.size());
    if (m_offset + 4 > size)
        return false;
    const char* p = m_stream.constData() + m_offset;
    record.type = BiffU16(p);
    const std::size_t length = BiffU16(p + 2);
    if (m_offset + 4 + length > size)
        throw XlsFailure(
            u"Ein Eintrag der Arbeitsmappe (Typ 0x%1 an Stelle %2) ist länger als ihr Datenstrom."_s
                .arg(uint(record.type), 4, 16, QChar(u'0'))
                .arg(m_offset));
    record.offset = m_offset;
    record.body = std::string_view(p + 4, length);
    m_offset += 4 + length;
    return true;
}

std::uint16_t BiffRecordReader::peekType() const
{
    if (m_offset + 4 > std::size_t(m_stream.size()))
        return 0;
    return BiffU16(m_stream.constData() + m_offset);
}

bool BiffPieces::advance()
{
    while (m_piece < m_pieces.size() && m_at == m_pieces[m_piece].size()) {
        if (m_piece + 1 == m_pieces.size())
            return false;
        ++m_piece;
        m_at = 0;
    }
    return m_piece < m_pieces.size();
}

bool BiffPieces::atEnd()
{
    return !advance();
}

const char* BiffPieces::take(std::size_t count)
{
    // Numbers are never split by a CONTINUE in files we know; a split one is read as damage.
    if (!advance() || left() < count)
        TooShort();
    const char* p = m_pieces[m_piece].data() + m_at;
    m_at += count;
    return p;
}

std::uint8_t BiffPieces::u8()
{
    return std::uint8_t(*take(1));
}

std::uint16_t BiffPieces::u16()
{
    return BiffU16(take(2));
}

std::uint32_t BiffPieces::u32()
{
    return BiffU32(take(4));
}

void BiffPieces::skip(std::uint64_t count)
{
    while (count > 0) {
        if (!advance())
            TooShort();
        const std::size_t step = std::size_t(std::min<std::uint64_t>(count, left()));
        m_at += step;
        count -= step;
    }
}

QString BiffPieces::unicodeString(bool wideCount, bool extended)
{
    const std::size_t count = wideCount ? u16() : u8();
    std::uint8_t options = u8();
    std::uint16_t runs = 0;
    std::uint32_t phonetic = 0;
    if (extended && (options & 0x08))
        runs = u16();
    if (extended && (options & 0x04))
        phonetic = u32();
    QString text(qsizetype(count), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    std::size_t done = 0;
    while (done < count) {
        if (left() == 0) {
            // The characters go on in the next CONTINUE, which starts with a new option byte.
            if (m_piece + 1 >= m_pieces.size())
                TooShort();
            ++m_piece;
            m_at = 0;
            options = u8();
        }
        const bool wide = options & 0x01;
        const std::size_t fits = wide ? left() / 2 : left();
        if (fits == 0)
            TooShort(); // half a character before the split
        const std::size_t step = std::min(count - done, fits);
        const char* p = m_pieces[m_piece].data() + m_at;
        if (wide) {
            for (std::size_t i = 0; i < step; ++i)
                out[done + i] = BiffU16(p + 2 * i);
        } else {
            for (std::size_t i = 0; i < step; ++i)
                out[done + i] = char16_t(std::uint8_t(p[i]));
        }
        m_at += wide ? 2 * step : step;
        done += step;
    }
    skip(std::uint64_t(runs) * 4 + phonetic);
    return text;
}

QString BiffPieces::byteString(bool wideCount, int codePage)
{
    const std::size_t count = wideCount ? u16() : u8();
    const char* p = take(count);
    return DecodeCodePage(p, count, codePage);
}

QString DecodeCodePage(const char* data, std::size_t size, int codePage)
{
    if (codePage == 1252 || codePage == 0 || codePage == 367 || codePage == 20127 || codePage == 32769 ||
        codePage == 1200)
        return FromCp1252(data, qsizetype(size));
    // A code page we do not know is read as the most likely one.
    if (std::optional<QString> text = FromCodePage(data, qsizetype(size), codePage))
        return *std::move(text);
    return FromCp1252(data, qsizetype(size));
}

} // namespace zz

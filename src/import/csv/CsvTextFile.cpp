#include "import/csv/CsvTextFile.h"

#include "support/Cp1252.h"
#include "support/Error.h"
#include "support/MacRoman.h"
#include "support/Simd.h"

#include <algorithm>
#include <array>
#include <optional>
#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr std::size_t CheckChunk = std::size_t(1) << 20;

// Where a UTF-8 sequence that the chunk cuts off starts (size when none is cut off).
std::size_t CompleteUtf8Prefix(const char* data, std::size_t size)
{
    std::size_t j = size;
    while (j > 0 && size - j < 3 && (static_cast<unsigned char>(data[j - 1]) & 0xC0) == 0x80)
        --j;
    if (j > 0 && static_cast<unsigned char>(data[j - 1]) >= 0xC0)
        return j - 1;
    return size;
}

constexpr bool IsAsciiLetter(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

} // namespace

bool LooksLikeMacRoman(const char* data, std::size_t size)
{
    // What a byte says about the code page.
    enum Hint : unsigned char { None, WindowsLetter, MacSmall, MacCapital, MacOnly };
    static constexpr auto kHints = [] {
        std::array<Hint, 256> hints{};
        for (const unsigned char b : {0xE4, 0xF6, 0xFC, 0xC4, 0xD6, 0xDC, 0xDF})
            hints[b] = WindowsLetter; // ä ö ü Ä Ö Ü ß in Windows-1252
        for (const unsigned char b : {0x8A, 0x9A, 0x9F, 0xA7})
            hints[b] = MacSmall; // ä ö ü ß in Mac Roman; š Ÿ § in Windows-1252
        for (const unsigned char b : {0x80, 0x85, 0x86})
            hints[b] = MacCapital; // Ä Ö Ü in Mac Roman; € … † in Windows-1252
        for (const unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
            hints[b] = MacOnly; // no character in Windows-1252; Å ç è ê ù in Mac Roman
        return hints;
    }();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const auto letterAt = [&](std::size_t i) { return i < size && IsAsciiLetter(bytes[i]); };
    std::size_t mac = 0;
    std::size_t windows = 0;
    for (std::size_t i = 0; i < size; ++i) {
        switch (kHints[bytes[i]]) {
        case None:
            break;
        case WindowsLetter:
            ++windows;
            break;
        case MacSmall:
            // A small letter stands inside a word or at its end; the signs stand apart.
            mac += (i > 0 && letterAt(i - 1)) || letterAt(i + 1) ? 1 : 0;
            break;
        case MacCapital:
            // A capital begins a word or stands in one ("Übergang", "GRÖSSE"); the euro sign,
            // the ellipsis and the dagger are not followed by a letter.
            mac += letterAt(i + 1) ? 1 : 0;
            break;
        case MacOnly:
            ++mac;
            break;
        }
    }
    return mac > windows;
}

struct CsvTextFile::State {
    QFile file;
    CsvEncoding encoding = CsvEncoding::Utf8;
    qint64 start = 0; // after the byte-order mark
    qint64 end = 0;   // before a final Ctrl-Z
    qint64 position = 0;
    std::optional<QStringDecoder> utf16;
    std::vector<char> raw;

    qint64 readRaw(char* out, qint64 wanted)
    {
        const qint64 n = file.read(out, std::min(wanted, end - position));
        if (n < 0)
            throw Error(file.errorString());
        position += n;
        return n;
    }
};

CsvTextFile::CsvTextFile() : m(std::make_unique<State>()) {}

CsvTextFile::~CsvTextFile() = default;

CsvEncoding CsvTextFile::encoding() const
{
    return m->encoding;
}

void CsvTextFile::open(const QString& path, const std::function<void()>& busy)
{
    m = std::make_unique<State>();
    m->file.setFileName(path);
    if (!m->file.exists())
        throw Error(u"Die Datei ist nicht vorhanden."_s);
    if (!m->file.open(QIODevice::ReadOnly))
        throw Error(u"Die Datei kann nicht geöffnet werden (%1)."_s.arg(m->file.errorString()));
    const qint64 size = m->file.size();
    const QByteArray head = m->file.peek(4);
    const auto startsWith = [&head](const char* mark) { return head.startsWith(QByteArrayView(mark)); };
    if (startsWith("\xEF\xBB\xBF")) {
        m->start = 3;
    } else if (startsWith("\xFF\xFE")) {
        m->encoding = CsvEncoding::Utf16LE;
        m->start = 2;
    } else if (startsWith("\xFE\xFF")) {
        m->encoding = CsvEncoding::Utf16BE;
        m->start = 2;
    }
    const bool utf16 = m->encoding == CsvEncoding::Utf16LE || m->encoding == CsvEncoding::Utf16BE;
    if (utf16 && (size - m->start) % 2 != 0)
        throw Error(u"Die UTF-16-Daten enden mitten in einem Zeichen."_s);

    m->end = size;
    const int unit = utf16 ? 2 : 1;
    if (size - m->start >= unit && m->file.seek(size - unit)) {
        const QByteArray last = m->file.read(unit);
        const bool ctrlZ = utf16 ? last == (m->encoding == CsvEncoding::Utf16LE ? QByteArrayView("\x1A\0", 2)
                                                                                : QByteArrayView("\0\x1A", 2))
                                 : last == "\x1A";
        if (ctrlZ)
            m->end = size - unit;
    }

    if (m->start == 0) {
        // No mark: UTF-8 only when every byte of the file fits.
        rewind();
        std::vector<char> chunk(std::min(CheckChunk, std::size_t(size)) + 4);
        std::size_t carried = 0;
        bool valid = true;
        std::size_t sinceBusy = 0;
        while (valid) {
            const qint64 n = m->readRaw(chunk.data() + carried, qint64(chunk.size() - 4));
            const std::size_t filled = carried + std::size_t(n);
            if (n == 0) {
                valid = QByteArrayView(chunk.data(), qsizetype(filled)).isValidUtf8();
                break;
            }
            const std::size_t complete = CompleteUtf8Prefix(chunk.data(), filled);
            valid = QByteArrayView(chunk.data(), qsizetype(complete)).isValidUtf8();
            carried = filled - complete;
            std::copy(chunk.data() + complete, chunk.data() + filled, chunk.data());
            sinceBusy += std::size_t(n);
            if (sinceBusy >= (std::size_t(8) << 20) && busy) {
                sinceBusy = 0;
                busy();
            }
        }
        if (!valid) {
            rewind();
            std::vector<char> head(std::min(CheckChunk, std::size_t(size)));
            head.resize(std::size_t(m->readRaw(head.data(), qint64(head.size()))));
            m->encoding =
                LooksLikeMacRoman(head.data(), head.size()) ? CsvEncoding::MacRoman : CsvEncoding::Cp1252;
        }
    }
    rewind();
}

void CsvTextFile::rewind()
{
    if (!m->file.seek(m->start))
        throw Error(m->file.errorString());
    m->position = m->start;
    // The byte-order mark is behind us: a U+FEFF at the start of a chunk is a character.
    const auto flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    if (m->encoding == CsvEncoding::Utf16LE)
        m->utf16.emplace(QStringDecoder::Utf16LE, flags);
    else if (m->encoding == CsvEncoding::Utf16BE)
        m->utf16.emplace(QStringDecoder::Utf16BE, flags);
}

std::size_t CsvTextFile::bytesLeft() const
{
    const auto left = std::size_t(m->end - m->position);
    return m->utf16 ? left / 2 * 3 + 3 : left;
}

std::size_t CsvTextFile::read(char* out, std::size_t capacity)
{
    if (!m->utf16)
        return std::size_t(m->readRaw(out, qint64(capacity)));

    // A UTF-16 unit becomes at most three bytes of UTF-8; a pair of units four.
    const qint64 wanted = qint64(capacity / 3) & ~qint64(1);
    m->raw.resize(std::size_t(wanted) + 2);
    qint64 n = m->readRaw(m->raw.data(), wanted);
    if (n == 0)
        return 0;
    const auto unitAt = [this](qint64 i) {
        const auto* b = reinterpret_cast<const unsigned char*>(m->raw.data() + i);
        return m->encoding == CsvEncoding::Utf16LE ? char16_t(b[0] | (b[1] << 8))
                                                   : char16_t((b[0] << 8) | b[1]);
    };
    if (QChar::isHighSurrogate(unitAt(n - 2)) && m->position < m->end) {
        // A single unit read takes the next one along, so that a chunk is never empty.
        if (n == 2)
            n += m->readRaw(m->raw.data() + n, 2);
        // A high surrogate at the end is read again with the next chunk, beside its partner.
        if (n > 2 && QChar::isHighSurrogate(unitAt(n - 2)) && m->position < m->end) {
            n -= 2;
            m->position -= 2;
            if (!m->file.seek(m->position))
                throw Error(m->file.errorString());
        }
    }
    const QString text = (*m->utf16)(QByteArrayView(m->raw.data(), qsizetype(n)));
    const QByteArray bytes = text.toUtf8();
    std::copy(bytes.cbegin(), bytes.cend(), out);
    return std::size_t(bytes.size());
}

void CsvTextFile::Decode(CsvEncoding encoding, const char* data, std::size_t size, QString& out)
{
    const qsizetype at = out.size();
    out.resize(at + qsizetype(size));
    QChar* target = out.data() + at;
    if (encoding == CsvEncoding::Cp1252) {
        for (std::size_t i = 0; i < size; ++i)
            target[i] = QChar(FromCp1252Char(static_cast<unsigned char>(data[i])));
        return;
    }
    if (encoding == CsvEncoding::MacRoman) {
        for (std::size_t i = 0; i < size; ++i)
            target[i] = QChar(FromMacRomanChar(static_cast<unsigned char>(data[i])));
        return;
    }
    // Most fields are ASCII: those bytes are widened as they are, and the decoder takes the rest
    // from the first byte that is not (always the start of a character).
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const stop = p + size;
    auto* o = reinterpret_cast<char16_t*>(target);
    while (stop - p >= 16) {
        const int ascii = simd::WidenAscii16(p, o);
        p += ascii;
        o += ascii;
        if (ascii < 16)
            break;
    }
    while (p < stop && *p < 0x80)
        *o++ = char16_t(*p++);
    QChar* end = reinterpret_cast<QChar*>(o);
    if (p < stop) {
        // A field that starts with U+FEFF keeps it: the file's byte-order mark was skipped before.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        end = utf8.appendToBuffer(end, QByteArrayView(reinterpret_cast<const char*>(p), stop - p));
    }
    out.truncate(end - out.constData());
}

} // namespace zz

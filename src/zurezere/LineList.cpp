#include "zurezere/LineList.h"

#include "support/Cp1252.h"
#include "support/LargeMemory.h"
#include "support/Simd.h"
#include "support/Utf8.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <QStringEncoder>
#include <vector>

namespace zz {

namespace {

// Lines are packed into chunks of this size; a longer line gets a chunk of its own.
constexpr qsizetype kChunkSize = qsizetype(LargeBlockSize);
constexpr qsizetype kFirstChunkSize = qsizetype(64) << 10;

// A line's place: chunk number in the upper bits, byte offset inside the chunk in the lower.
constexpr int kOffsetBits = 40;
constexpr std::uint64_t kOffsetMask = (std::uint64_t(1) << kOffsetBits) - 1;

struct Chunk {
    LargeMemory data;
    qsizetype capacity = 0;
    qsizetype used = 0;
};

// True when the text holds half of a surrogate pair.
bool HasLoneSurrogate(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// The text as a line list holds it (UTF-8, encoded as append() does) and gives it back.
QString AsHeld(const QString& text)
{
    QStringEncoder encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QByteArray bytes(encoder.requiredSpace(text.size()), Qt::Uninitialized);
    const char* end = encoder.appendToBuffer(bytes.data(), text);
    bytes.truncate(end - bytes.constData());
    return QString::fromUtf8(bytes);
}

// True when the UTF-8 bytes [p, p + n) decode to a text that begins with `text`. The lists hold
// well-formed UTF-8, decoded here as it goes; anything else is left to Qt's decoder.
bool Utf8StartsWith(const char* p, qsizetype n, QStringView text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    const char16_t* units = text.utf16();
    const qsizetype m = text.size();
    qsizetype j = 0;
    for (qsizetype i = 0; i < m;) {
        if (m - i >= 8 && n - j >= 8) {
            // Eight ASCII code units at a time against the bytes; equal bytes are ASCII too.
            char narrowed[8];
            const int ascii = simd::NarrowAscii8(units + i, narrowed);
            if (std::memcmp(narrowed, p + j, static_cast<std::size_t>(ascii)) != 0)
                return false;
            i += ascii;
            j += ascii;
            if (ascii == 8)
                continue;
        }
        if (j >= n)
            return false;
        const unsigned b = bytes[j];
        if (b < 0x80) {
            if (units[i] != b)
                return false;
            ++i;
            ++j;
            continue;
        }
        char32_t c = 0;
        const int length = DecodeUtf8(bytes + j, bytes + n, c);
        if (length == 0)
            return QString::fromUtf8(p, n).startsWith(text);
        j += length;
        if (c < 0x10000) {
            if (units[i] != c)
                return false;
            ++i;
        } else {
            // A pair; a prefix may end after its first half.
            if (units[i] != QChar::highSurrogate(c))
                return false;
            if (i + 1 < m && units[i + 1] != QChar::lowSurrogate(c))
                return false;
            i += 2;
        }
    }
    return true;
}

// Polynomial hash over UTF-16 code units, mixed with the length, never 0 (0 marks a free slot).
constexpr std::uint64_t kHashBase = 0x100000001B3ull;

std::uint64_t PrefixKey(std::uint64_t hash, qsizetype length)
{
    std::uint64_t z = hash ^ (static_cast<std::uint64_t>(length) * 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z == 0 ? 1 : z;
}

// Open-addressing set of prefix keys; each key remembers the first line that has the prefix.
// Key and line share a slot, so that a hit costs one memory access.
class PrefixTable {
public:
    void clear()
    {
        std::vector<Slot>().swap(m_slots);
        m_used = 0;
    }

    void insert(std::uint64_t key, std::uint32_t line)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        std::size_t index = key & (m_slots.size() - 1);
        while (m_slots[index].key != 0) {
            if (m_slots[index].key == key)
                return;
            index = (index + 1) & (m_slots.size() - 1);
        }
        m_slots[index] = {key, line};
        ++m_used;
    }

    // The first line recorded for `key`, or -1.
    qsizetype find(std::uint64_t key) const
    {
        if (m_slots.empty())
            return -1;
        std::size_t index = key & (m_slots.size() - 1);
        while (m_slots[index].key != 0) {
            if (m_slots[index].key == key)
                return m_slots[index].line;
            index = (index + 1) & (m_slots.size() - 1);
        }
        return -1;
    }

private:
    struct Slot {
        std::uint64_t key = 0; // 0: free
        std::uint32_t line = 0;
    };

    void grow()
    {
        std::vector<Slot> slots(std::max<std::size_t>(64, m_slots.size() * 2));
        for (const Slot& slot : m_slots) {
            if (slot.key == 0)
                continue;
            std::size_t index = slot.key & (slots.size() - 1);
            while (slots[index].key != 0)
                index = (index + 1) & (slots.size() - 1);
            slots[index] = slot;
        }
        m_slots.swap(slots);
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

} // namespace

struct LineList::Impl {
    explicit Impl(PrefixIndex index) : indexed(index == PrefixIndex::On) {}

    const bool indexed;
    // Passing the lines on: where they go, how many went, and the room one line is encoded in.
    LineWriter* writer = nullptr;
    qsizetype passed = 0;
    std::unique_ptr<char[]> scratch;
    qsizetype scratchSize = 0;
    std::vector<Chunk> chunks;
    std::vector<std::uint64_t> places;
    PrefixTable prefixes;
    // Stateless, so that a lone surrogate at the end of one line never carries into the next.
    QStringEncoder encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};

    QByteArrayView bytes(qsizetype index) const
    {
        const std::uint64_t place = places[static_cast<std::size_t>(index)];
        const std::size_t chunk = place >> kOffsetBits;
        const qsizetype begin = static_cast<qsizetype>(place & kOffsetMask);
        qsizetype end = chunks[chunk].used;
        if (index + 1 < static_cast<qsizetype>(places.size())) {
            const std::uint64_t next = places[static_cast<std::size_t>(index + 1)];
            if ((next >> kOffsetBits) == chunk)
                end = static_cast<qsizetype>(next & kOffsetMask);
        }
        return QByteArrayView(chunks[chunk].data.get() + begin, end - begin);
    }

    bool lineStartsWith(qsizetype index, QStringView text) const
    {
        const QByteArrayView b = bytes(index);
        return Utf8StartsWith(b.data(), b.size(), text);
    }

    // Every prefix of the stored line, hashed as the line reads back (a lone surrogate is
    // stored as U+FFFD, so the index sees U+FFFD too).
    void indexLine(qsizetype index)
    {
        const QString stored = QString::fromUtf8(bytes(index));
        std::uint64_t hash = 0;
        for (qsizetype k = 0; k < stored.size(); ++k) {
            hash = hash * kHashBase + stored.at(k).unicode();
            prefixes.insert(PrefixKey(hash, k + 1), static_cast<std::uint32_t>(index));
        }
    }

    // True when some line, as held, begins with `text` (its UTF-16 code units as given).
    bool startsAny(const QString& text) const
    {
        std::uint64_t hash = 0;
        for (const QChar c : text)
            hash = hash * kHashBase + c.unicode();
        return startsAny(text, hash);
    }

    // The same with the hash of the text's code units already taken.
    bool startsAny(const QString& text, std::uint64_t hash) const
    {
        if (text.isEmpty())
            return true;
        if (!indexed)
            return scan(text);
        const qsizetype candidate = prefixes.find(PrefixKey(hash, text.size()));
        if (candidate < 0)
            return false; // every prefix of every line is in the table
        if (lineStartsWith(candidate, text))
            return true;
        // Two different prefixes share a key: only a scan can tell.
        return scan(text);
    }

    bool scan(QStringView text) const
    {
        const qsizetype n = static_cast<qsizetype>(places.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (lineStartsWith(i, text))
                return true;
        }
        return false;
    }
};

LineList::LineList(PrefixIndex index) : m_impl(std::make_unique<Impl>(index)) {}

LineList::~LineList() = default;

void LineList::clear()
{
    m_impl->writer = nullptr;
    m_impl->passed = 0;
    m_impl->scratch.reset();
    m_impl->scratchSize = 0;
    std::vector<Chunk>().swap(m_impl->chunks);
    std::vector<std::uint64_t>().swap(m_impl->places);
    m_impl->prefixes.clear();
}

char* LineList::room(qsizetype need)
{
    Impl& d = *m_impl;
    if (d.chunks.empty() || d.chunks.back().capacity - d.chunks.back().used < need) {
        Chunk chunk;
        // A small first chunk, so that a short list does not hold a block of megabytes.
        const qsizetype size = d.chunks.empty() ? kFirstChunkSize : kChunkSize;
        chunk.capacity = std::max(size, need);
        chunk.data = chunk.capacity == kChunkSize ? TakeLargeBlock()
                                                  : AllocateLarge(static_cast<std::size_t>(chunk.capacity));
        d.chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = d.chunks.back();
    return chunk.data.get() + chunk.used;
}

void LineList::commit(const char* end)
{
    Impl& d = *m_impl;
    Chunk& chunk = d.chunks.back();
    const std::uint64_t place = (static_cast<std::uint64_t>(d.chunks.size() - 1) << kOffsetBits) |
                                static_cast<std::uint64_t>(chunk.used);
    chunk.used = end - chunk.data.get();
    d.places.push_back(place);
    if (d.indexed)
        d.indexLine(static_cast<qsizetype>(d.places.size()) - 1);
}

void LineList::passLinesTo(LineWriter& writer)
{
    Impl& d = *m_impl;
    Q_ASSERT(!d.indexed);
    const qsizetype held = static_cast<qsizetype>(d.places.size());
    for (qsizetype i = 0; i < held; ++i)
        writer.writeLine(d.bytes(i));
    const qsizetype passed = d.passed + held;
    clear();
    d.passed = passed;
    d.writer = &writer;
}

bool LineList::passesLines() const
{
    return m_impl->writer != nullptr;
}

void LineList::append(const QString& line)
{
    Impl& d = *m_impl;
    if (d.writer != nullptr) {
        // Encoded as a held line would be, into room of its own.
        const qsizetype need = d.encoder.requiredSpace(line.size());
        if (d.scratchSize < need) {
            d.scratchSize = std::max<qsizetype>(need, 256);
            d.scratch = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(d.scratchSize));
        }
        const char* end = d.encoder.appendToBuffer(d.scratch.get(), line);
        ++d.passed;
        d.writer->writeLine(QByteArrayView(d.scratch.get(), end - d.scratch.get()));
        return;
    }
    char* at = room(m_impl->encoder.requiredSpace(line.size()));
    commit(m_impl->encoder.appendToBuffer(at, line));
}

void LineList::append(LineBuilder& line)
{
    const QByteArrayView bytes = line.finish();
    if (m_impl->writer != nullptr) {
        ++m_impl->passed;
        m_impl->writer->writeLine(bytes);
        return;
    }
    char* at = room(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(at, bytes.data(), static_cast<std::size_t>(bytes.size()));
    commit(at + bytes.size());
}

void LineList::appendJoined(std::initializer_list<QStringView> pieces)
{
    m_pieces.clear();
    for (const QStringView piece : pieces)
        m_pieces << piece;
    append(m_pieces);
}

void LineBuilder::grow(qsizetype most)
{
    const qsizetype capacity = std::max(m_size + most, 2 * m_capacity + 256);
    auto bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(capacity));
    if (m_size > 0)
        std::memcpy(bytes.get(), m_bytes.get(), static_cast<std::size_t>(m_size));
    m_bytes = std::move(bytes);
    m_capacity = capacity;
}

namespace {

char* PutReplacement(char* out)
{
    *out++ = '\xEF';
    *out++ = '\xBF';
    *out++ = '\xBD';
    return out;
}

char* PutPair(char* out, char16_t high, char16_t low)
{
    return EncodeUtf8(QChar::surrogateToUcs4(high, low), out);
}

} // namespace

LineBuilder& LineBuilder::operator<<(QStringView text)
{
    const char16_t* in = text.utf16();
    const qsizetype n = text.size();
    // Three bytes at most for each code unit, and the replacement of a pending half pair.
    char* out = room(3 * n + 3);
    qsizetype i = 0;
    if (m_pendingHigh != 0) {
        if (n > 0 && QChar::isLowSurrogate(in[0])) {
            out = PutPair(out, m_pendingHigh, in[0]);
            i = 1;
        } else if (n > 0) {
            out = PutReplacement(out);
        }
        if (n > 0)
            m_pendingHigh = 0;
    }
    for (; i < n; ++i) {
        if (n - i >= 8) {
            // Eight ASCII code units become eight bytes (there is room for three bytes a unit).
            const int ascii = simd::NarrowAscii8(in + i, out);
            out += ascii;
            i += ascii;
            if (ascii == 8) {
                --i; // the loop moves on by one
                continue;
            }
        }
        if (n - i >= 4) {
            // Four ASCII code units become four bytes.
            std::uint64_t four;
            std::memcpy(&four, in + i, sizeof four);
            if ((four & 0xFF80FF80FF80FF80ull) == 0) {
                out[0] = static_cast<char>(in[i]);
                out[1] = static_cast<char>(in[i + 1]);
                out[2] = static_cast<char>(in[i + 2]);
                out[3] = static_cast<char>(in[i + 3]);
                out += 4;
                i += 3;
                continue;
            }
        }
        const char16_t c = in[i];
        if (!QChar::isSurrogate(c)) {
            out = EncodeUtf8(c, out);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            out = PutPair(out, c, in[i + 1]);
            ++i;
        } else if (QChar::isHighSurrogate(c) && i + 1 == n) {
            m_pendingHigh = c;
        } else {
            out = PutReplacement(out);
        }
    }
    m_size = out - m_bytes.get();
    return *this;
}

void LineBuilder::replacePendingHigh()
{
    m_size = PutReplacement(room(3)) - m_bytes.get();
    m_pendingHigh = 0;
}

LineBuilder& LineBuilder::operator<<(std::int64_t number)
{
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
    appendAscii(digits, static_cast<qsizetype>(written.ptr - digits));
    return *this;
}

LineBuilder& LineBuilder::appendCp1252(const char* data, qsizetype size)
{
    if (size <= 0)
        return *this;
    // A Windows-1252 character is never the second half of a pair.
    if (m_pendingHigh != 0)
        replacePendingHigh();
    // Three bytes at most for each (the euro sign and the other specials of 80 to 9F).
    char* out = room(3 * size);
    qsizetype i = 0;
    // Fixed texts are mostly ASCII: eight bytes at a time are copied as they are.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, data + i, sizeof eight);
        if ((eight & 0x8080808080808080ull) != 0)
            break;
        std::memcpy(out, &eight, sizeof eight);
        out += 8;
    }
    for (; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x80)
            *out++ = static_cast<char>(byte);
        else
            out = EncodeUtf8(FromCp1252Char(byte), out);
    }
    m_size = out - m_bytes.get();
    return *this;
}

QByteArrayView LineBuilder::finish()
{
    if (m_pendingHigh != 0) {
        m_size = PutReplacement(room(3)) - m_bytes.get();
        m_pendingHigh = 0;
    }
    return QByteArrayView(m_bytes.get(), m_size);
}

qsizetype LineList::count() const
{
    return static_cast<qsizetype>(m_impl->places.size()) + m_impl->passed;
}

QString LineList::line(qsizetype index) const
{
    return QString::fromUtf8(m_impl->bytes(index));
}

QByteArray LineList::lineUtf8(qsizetype index) const
{
    return m_impl->bytes(index).toByteArray();
}

QByteArrayView LineList::lineBytes(qsizetype index) const
{
    return m_impl->bytes(index);
}

QStringList LineList::takeAll()
{
    QStringList lines;
    lines.reserve(count());
    for (qsizetype i = 0; i < count(); ++i)
        lines.append(line(i));
    clear();
    return lines;
}

bool LineList::hasLineStartingWith(const QString& text) const
{
    const Impl& d = *m_impl;
    if (d.places.empty())
        return false;
    // Lines are held as UTF-8, where half a surrogate pair becomes U+FFFD: such a text is also
    // looked for as the list would hold it, so that a line is always found by the text it was
    // appended with (and still by a prefix that cuts one of its pairs).
    // The hash and whether there is a surrogate at all, in one pass.
    const char16_t* units = QStringView(text).utf16();
    std::uint64_t hash = 0;
    bool surrogate = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        hash = hash * kHashBase + units[i];
        surrogate |= QChar::isSurrogate(units[i]);
    }
    if (surrogate && HasLoneSurrogate(text))
        return d.startsAny(text, hash) || d.startsAny(AsHeld(text));
    return d.startsAny(text, hash);
}

} // namespace zz

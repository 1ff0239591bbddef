/*
 * Opens a workbook's ZIP container for reading and hands out its entries as streams of unpacked
 * bytes, within limits on size and packing ratio. XlsxArchive checks the signature, finds an entry
 * and tests what the directory declares; the stream then counts what really comes out. Deflated
 * entries come packed from libzip and are inflated with ISA-L, others are unpacked by libzip.
 * After startReadAhead() the inflating runs ahead in blocks that read() copies from. An archive
 * has to outlive its streams.
 */
#include "import/xlsx/XlsxArchive.h"

#include "import/xlsx/ZipErrorText.h"
#include "support/LibraryFileName.h"
#include "support/ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <isa-l/igzip_lib.h>
#include <QFile>
#include <vector>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

QString EntryName(const std::string& name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Looks at the first bytes so that the common wrong files get a message the user understands.
void CheckSignature(const QString& path)
{
    QFile file(path);
    const QByteArray head = ReadFileHead(file, 8);
    if (head.startsWith("\xD0\xCF\x11\xE0")) {
        // A compound file: an encrypted workbook, or one in the old binary format.
        const QByteArray rest = file.read(4 << 20);
        // The name as UTF-16, 16 characters of two bytes each. The length is given because the
        // text would otherwise end at its first zero byte.
        const QByteArray marker = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
        if (rest.contains(marker))
            throw XlsxFailure(u"Die Arbeitsmappe ist mit einem Kennwort geschützt (verschlüsselt)."_s);
        throw XlsxFailure(
            u"Die Datei ist eine Arbeitsmappe im alten Excel-Format (.xls), keine .xlsx-Datei."_s);
    }
    if (!head.startsWith("PK"))
        throw XlsxFailure(u"Die Datei ist keine .xlsx-Arbeitsmappe (kein ZIP-Archiv)."_s);
}

} // namespace

// Leaves the file open and positioned behind the head, where CheckSignature reads on. A file
// shorter than `size` gives what it has.
QByteArray ReadFileHead(QFile& file, qint64 size)
{
    if (!file.exists())
        throw XlsxFailure(u"Die Datei ist nicht vorhanden."_s);
    if (!file.open(QIODevice::ReadOnly))
        throw XlsxFailure(u"Die Datei kann nicht geöffnet werden (%1)."_s.arg(file.errorString()));
    const QByteArray head = file.read(size);
    if (head.isEmpty())
        throw XlsxFailure(u"Die Datei ist leer."_s);
    return head;
}

// Discarding frees the archive without writing anything back, which suits one opened only for
// reading.
void XlsxArchive::ZipClose::operator()(zip* archive) const
{
    zip_discard(archive);
}

XlsxArchive::XlsxArchive(const QString& path, const XlsxLimits& limits) : m_limits(limits)
{
    CheckSignature(path);
    int code = 0;
    // ZIP_CHECKCONS has libzip run extra consistency checks on the archive's structure, so
    // contradictions show on opening and not in the middle of an import.
    zip* archive = zip_open(LibraryFileName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive == nullptr)
        throw XlsxFailure(u"Das ZIP-Archiv ist beschädigt (%1)."_s.arg(ZipErrorText(code)));
    m_zip.reset(archive);
}

XlsxArchive::~XlsxArchive() = default;

// The exact spelling is tried first, so it wins over names that differ only in case. The result is
// the stored spelling, which open() needs for its exact lookups; empty means there is no such
// entry.
std::string XlsxArchive::find(const std::string& name) const
{
    zip_int64_t index = zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        index = zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0)
        return {};
    const char* stored = zip_get_name(m_zip.get(), zip_uint64_t(index), ZIP_FL_ENC_GUESS);
    return stored ? std::string(stored) : std::string();
}

std::unique_ptr<XlsxEntryStream> XlsxArchive::open(const std::string& name) const
{
    const std::string stored = find(name);
    if (stored.empty())
        throw XlsxFailure(u"Der Teil %1 fehlt im Archiv."_s.arg(EntryName(name)));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_zip.get(), stored.c_str(), 0, &stat) != 0)
        throw XlsxFailure(
            u"Der Teil %1 ist nicht lesbar (%2)."_s.arg(EntryName(name), ZipErrorText(m_zip.get())));
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw XlsxFailure(u"Der Teil %1 ist verschlüsselt."_s.arg(EntryName(name)));
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0))
        throw XlsxFailure(u"Der Teil %1 ist mit einem unbekannten Verfahren gepackt."_s.arg(EntryName(name)));
    // The declared size only allows an early refusal. read() counts the real bytes, which covers
    // entries whose size is unknown or wrong.
    if (stat.valid & ZIP_STAT_SIZE) {
        if (stat.size > m_limits.maxPartBytes)
            throw XlsxFailure(
                u"Der Teil %1 ist ausgepackt zu groß (%2 Bytes)."_s.arg(EntryName(name)).arg(stat.size));
        // Parts up to ratioFloorBytes may have any ratio. Above that the division drops the
        // remainder: with a maxRatio of 100, 1009 bytes from 10 give 100 and pass, 1010 give 101
        // and are refused. The max avoids a division by a packed size of 0.
        if ((stat.valid & ZIP_STAT_COMP_SIZE) && stat.size > m_limits.ratioFloorBytes &&
            stat.size / std::max<zip_uint64_t>(stat.comp_size, 1) > m_limits.maxRatio)
            throw XlsxFailure(
                u"Der Teil %1 ist verdächtig stark gepackt (%2 Bytes aus %3 Bytes)."_s.arg(EntryName(name))
                    .arg(stat.size)
                    .arg(stat.comp_size));
    }
    // Packed bytes are requested only when method, CRC and encryption state are all known: libzip
    // does not verify the CRC of raw data, so inflateHere() has to.
    const bool deflated = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE &&
                          (stat.valid & ZIP_STAT_CRC) && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD);
    zip_file* file = zip_fopen(m_zip.get(), stored.c_str(), deflated ? ZIP_FL_COMPRESSED : 0);
    if (file == nullptr)
        throw XlsxFailure(
            u"Der Teil %1 ist nicht lesbar (%2)."_s.arg(EntryName(name), ZipErrorText(m_zip.get())));
    // 0 stands for an unknown size and turns off the length check in inflateHere().
    const std::uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    if (deflated)
        return XlsxEntryStream::deflated(file, name, m_limits.maxPartBytes, size, stat.crc);
    return std::make_unique<XlsxEntryStream>(file, name, m_limits.maxPartBytes, size);
}

// The limit is tested before each append, so the result never grows beyond maxSmallPartBytes,
// whatever the entry declares.
std::string XlsxArchive::readAll(const std::string& name) const
{
    const auto stream = open(name);
    std::string bytes;
    char buffer[64 * 1024];
    while (const std::size_t n = stream->read(buffer, sizeof buffer)) {
        if (bytes.size() + n > m_limits.maxSmallPartBytes)
            throw XlsxFailure(u"Der Teil %1 ist ausgepackt zu groß."_s.arg(EntryName(name)));
        bytes.append(buffer, n);
    }
    return bytes;
}

// Inflates a deflated entry from its packed bytes.
struct XlsxEntryStream::Inflater {
    static constexpr std::size_t kInputSize = std::size_t(256) << 10;

    // Points into `input` between calls: packed bytes left over from one call are used by the
    // next, so the buffer is refilled only once avail_in is 0.
    inflate_state state;
    std::unique_ptr<unsigned char[]> input = std::make_unique_for_overwrite<unsigned char[]>(kInputSize);
    std::uint32_t crc = 0;
    bool inputDone = false;
    bool checked = false;
};

std::unique_ptr<XlsxEntryStream> XlsxEntryStream::deflated(zip_file* file, std::string name,
                                                           std::uint64_t limit, std::uint64_t declaredSize,
                                                           std::uint32_t crc)
{
    auto stream = std::make_unique<XlsxEntryStream>(file, std::move(name), limit, declaredSize);
    stream->m_inflater = std::make_unique<Inflater>();
    // The init resets the state, so the flag has to be set after it. The flag makes ISA-L compute
    // the CRC while inflating.
    isal_inflate_init(&stream->m_inflater->state);
    stream->m_inflater->state.crc_flag = ISAL_GZIP_NO_HDR; // the zip CRC is gzip's
    stream->m_inflater->crc = crc;
    return stream;
}

// Inflated blocks filled on a thread of their own, at most kBlocks ahead of the reader, so the
// memory stays bounded whatever the size of the entry.
struct XlsxEntryStream::Ahead {
    static constexpr std::size_t kBlockSize = std::size_t(1) << 20;
    static constexpr std::size_t kBlocks = 4;

    struct Block {
        std::vector<char> bytes;
        void clear() { bytes.clear(); }
        bool empty() const { return bytes.empty(); }
    };

    // Keeps a pointer to the stream, which therefore must not move. Filling goes through
    // inflate(), as read() would come back to these same blocks.
    explicit Ahead(XlsxEntryStream& stream)
        : blocks(kBlocks, [s = &stream](Block& block) { return fill(*s, block); })
    {
    }

    // A block of inflated bytes; false at the end of the entry. Damage is thrown after the
    // bytes inflated before it.
    static bool fill(XlsxEntryStream& stream, Block& block)
    {
        block.bytes.resize(kBlockSize);
        std::size_t filled = 0;
        try {
            // inflate() may give less than asked for, so it is called until the block is full or
            // the entry ends.
            while (filled < kBlockSize) {
                const std::size_t n = stream.inflate(block.bytes.data() + filled, kBlockSize - filled);
                if (n == 0)
                    break;
                filled += n;
            }
        } catch (...) {
            // Cut to what was really inflated, so that the block holds no padding zeros when the
            // failure is passed on.
            block.bytes.resize(filled);
            throw;
        }
        block.bytes.resize(filled);
        // A block that is not full is the last. An entry of 2.5 MiB gives two full blocks and a
        // half one with false; exactly 2 MiB give two full ones, then an empty one with false.
        return filled == kBlockSize;
    }

    ReadAhead<Block> blocks;
    const Block* current = nullptr; // the block being read
    std::size_t offset = 0;
};

XlsxEntryStream::XlsxEntryStream(zip_file* file, std::string name, std::uint64_t limit,
                                 std::uint64_t declaredSize)
    : m_file(file), m_name(std::move(name)), m_limit(limit), m_declaredSize(declaredSize)
{
}

XlsxEntryStream::~XlsxEntryStream()
{
    m_ahead.reset(); // its thread inflates from m_file
    zip_fclose(m_file);
}

// A second call changes nothing. From here on the filling side owns m_file, m_inflater and
// m_inflated, while the reader's side works on m_total and the filled blocks. After earlier reads,
// the blocks continue where those stopped.
void XlsxEntryStream::startReadAhead()
{
    if (m_ahead)
        return;
    m_ahead = std::make_unique<Ahead>(*this);
    m_ahead->blocks.start(); // without a thread, read() inflates each block in step
}

// Returns 0 at the end of the entry. Without an inflater libzip does the unpacking and reports
// damage as a negative count.
std::size_t XlsxEntryStream::inflate(char* buffer, std::size_t size)
{
    if (m_inflater)
        return inflateHere(buffer, size);
    const zip_int64_t n = zip_fread(m_file, buffer, size);
    if (n < 0)
        throw XlsxFailure(u"Der Teil %1 ist beschädigt (%2)."_s.arg(EntryName(m_name), ZipErrorText(m_file)));
    return std::size_t(n);
}

std::size_t XlsxEntryStream::inflateHere(char* buffer, std::size_t size)
{
    Inflater& in = *m_inflater;
    inflate_state& state = in.state;
    const auto damaged = [this](const QString& cause) {
        return XlsxFailure(u"Der Teil %1 ist beschädigt (%2)."_s.arg(EntryName(m_name), cause));
    };
    // avail_out has only 32 bits. A request above 1 GiB is answered in part.
    size = std::min<std::size_t>(size, std::size_t(1) << 30);
    for (;;) {
        // Reached only after the last bytes were returned, so checksum and length are compared
        // once everything has been delivered. The comparison is made once.
        if (state.block_state == ISAL_BLOCK_FINISH) {
            if (!in.checked) {
                in.checked = true;
                if (state.crc != in.crc)
                    throw damaged(u"Prüfsumme falsch"_s);
                if (m_declaredSize != 0 && m_declaredSize != m_inflated)
                    throw damaged(u"Länge falsch"_s);
            }
            return 0;
        }
        // Input is fetched only when the previous bytes are used up, since the new ones overwrite
        // them. A count of 0 marks the end of the packed data.
        if (state.avail_in == 0 && !in.inputDone) {
            const zip_int64_t n = zip_fread(m_file, in.input.get(), Inflater::kInputSize);
            if (n < 0)
                throw damaged(ZipErrorText(m_file));
            in.inputDone = n == 0;
            state.next_in = in.input.get();
            state.avail_in = std::uint32_t(n);
        }
        state.next_out = reinterpret_cast<std::uint8_t*>(buffer);
        state.avail_out = std::uint32_t(size);
        const int status = isal_inflate(&state);
        if (status < 0)
            throw damaged(u"ungültige gepackte Daten"_s);
        const std::size_t produced = size - state.avail_out;
        m_inflated += produced;
        // Returning 0 would tell the caller that the entry is over, so a pass that took in input
        // but gave no output goes round again.
        if (produced > 0)
            return produced;
        // With no output, no input left and the final block unfinished, the entry is cut short;
        // without this test the loop would never end.
        if (state.block_state != ISAL_BLOCK_FINISH && state.avail_in == 0 && in.inputDone)
            throw damaged(u"unerwartetes Ende"_s);
    }
}

std::size_t XlsxEntryStream::readAhead(char* buffer, std::size_t size)
{
    Ahead& a = *m_ahead;
    // A loop, so that a block without bytes is skipped and not mistaken for the end of the entry.
    while (a.current == nullptr || a.offset >= a.current->bytes.size()) {
        a.offset = 0;
        a.current = a.blocks.next(); // throws the inflater's failure
        if (a.current == nullptr)
            return 0;
    }
    // A request that crosses a block border is answered with the rest of this block; the next call
    // goes on in the following one.
    const std::size_t n = std::min(size, a.current->bytes.size() - a.offset);
    std::memcpy(buffer, a.current->bytes.data() + a.offset, n);
    a.offset += n;
    return n;
}

std::size_t XlsxEntryStream::read(char* buffer, std::size_t size)
{
    const std::size_t n = m_ahead ? readAhead(buffer, size) : inflate(buffer, size);
    // Counts the bytes handed to the reader, not those inflated ahead, so the limit works alike
    // with and without blocks. Exactly m_limit bytes pass, one more throws.
    m_total += std::uint64_t(n);
    if (m_total > m_limit)
        throw XlsxFailure(u"Der Teil %1 ist ausgepackt zu groß."_s.arg(EntryName(m_name)));
    return n;
}

} // namespace zz

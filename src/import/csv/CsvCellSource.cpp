#include "import/csv/CsvCellSource.h"

#include "import/csv/CsvTokenizer.h"
#include "support/ReadAhead.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <QDir>
#include <QFileInfo>
#include <vector>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// Records read ahead, handed over in one piece: their texts decoded (UTF-16), where each
// record's fields end and where each field's text ends.
struct CsvBatch {
    // A batch ends after this many records or this much text, whichever comes first.
    static constexpr std::size_t kRecords = 256;
    static constexpr qsizetype kUnits = qsizetype(1) << 20;

    std::vector<std::size_t> recordEnds; // per record, the end of its fields in textEnds
    std::vector<qsizetype> textEnds;     // per field, the end of its text in `text`
    QString text;

    std::size_t records() const { return recordEnds.size(); }
    void clear()
    {
        recordEnds.clear();
        textEnds.clear();
        text.truncate(0); // keeps the capacity for the next batch
    }
};

// Batches read ahead: enough to bridge the moments the reading thread loses its core.
constexpr std::size_t kBatchesAhead = 8;

// The records of the file in order: the bytes read so far, the tokenizer, the line count. While
// a worker reads ahead, all of it is the worker's.
struct CsvRecordReader {
    CsvRecordReader(CsvTextFile& textFile, const QString& shownPath, const CsvLimits& readLimits)
        : file(textFile), shown(shownPath), limits(readLimits)
    {
    }

    CsvTextFile& file;
    const QString& shown;
    const CsvLimits& limits;
    CsvTokenizer tokenizer{';'};
    std::vector<char> buffer;
    std::size_t filled = 0; // bytes of `buffer` that hold text
    std::size_t next = 0;   // where the next record starts
    bool atEnd = false;     // the file has no more bytes after `filled`
    qint64 nextLine = 1;
    std::vector<char> unquoted;

    // Reads more of the file behind the unread rest, which moves to the front of the buffer.
    void refill(std::size_t chunk)
    {
        // No more than the file holds, so that a small file takes a small buffer; at least
        // what CsvTextFile::read() needs.
        chunk = std::max<std::size_t>(std::min(chunk, file.bytesLeft()), 8);
        const std::size_t rest = filled - next;
        if (rest > 0)
            std::memmove(buffer.data(), buffer.data() + next, rest);
        filled = rest;
        next = 0;
        if (buffer.size() < filled + chunk)
            buffer.resize(filled + chunk);
        const std::size_t n = file.read(buffer.data() + filled, chunk);
        filled += n;
        atEnd = n == 0;
    }

    // Back to the start of the file; the dialect is found from its first bytes.
    CsvDialect restart()
    {
        file.rewind();
        filled = 0;
        next = 0;
        atEnd = false;
        while (!atEnd && filled < CsvDialectSampleBytes)
            refill(limits.chunkBytes);
        checkControlShare();
        const CsvDialect dialect = DetectCsvDialect(buffer.data(), filled, atEnd);
        tokenizer = CsvTokenizer(dialect.separator);
        next = dialect.skipBytes;
        nextLine = 1 + dialect.skippedLines;
        return dialect;
    }

    // Binary data without a NUL byte: far more control characters at the start of the file than
    // any text has. A text's control characters are its line ends and tabs, and now and then a
    // backspace or another one that a cell held; in bytes drawn at random every tenth is one.
    void checkControlShare() const
    {
        constexpr std::size_t kLeastCount = 32;
        constexpr std::size_t kShare = 10; // more than one byte in this many
        // The same bytes whatever the chunk size: the sample, not all that was read.
        const std::size_t sample = std::min(filled, CsvDialectSampleBytes);
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        const std::size_t count = std::size_t(std::count_if(bytes, bytes + sample, [](unsigned char b) {
            return b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r';
        }));
        if (count >= kLeastCount && count * kShare > sample) {
            throw WorkbookDamaged(
                u"Die Datei %1 ist keine Textdatei: %2 der ersten %3 Bytes sind Steuerzeichen."_s.arg(
                    shown, QString::number(count), QString::number(sample)));
        }
    }

    QString longRecord() const
    {
        return u"Die Textdatei %1 ist beschädigt: Zeile %2 ist länger als "_s +
               QString::number(limits.maxRecordBytes >> 20) + u" MiB."_s;
    }

    [[noreturn]] void damaged(const QString& cause, qint64 line) const
    {
        throw WorkbookDamaged(cause.arg(shown, QString::number(line)));
    }

    // The next record into the tokenizer; false at the end. Throws WorkbookDamaged for damage,
    // Error when the file cannot be read.
    bool nextRecord()
    {
        for (;;) {
            const CsvScan scan = tokenizer.scan(buffer.data(), filled, next, atEnd, limits.maxColumns);
            switch (scan) {
            case CsvScan::Record:
                if (tokenizer.contentEnd() - next > limits.maxRecordBytes)
                    damaged(longRecord(), nextLine);
                nextLine += tokenizer.lineEnds();
                next = tokenizer.recordEnd();
                return true;
            case CsvScan::End:
                return false;
            case CsvScan::Binary: {
                const auto byte = static_cast<unsigned char>(buffer[tokenizer.problemOffset()]);
                const QString code = u"%1"_s.arg(uint(byte), 2, 16, QChar(u'0')).toUpper();
                damaged(u"Die Datei %1 ist keine Textdatei: Zeile %2 enthält das Steuerzeichen "_s + code +
                            u" hex."_s,
                        nextLine + tokenizer.lineEnds());
            }
            case CsvScan::Unclosed:
                damaged(u"Die Textdatei %1 ist beschädigt: Das Anführungszeichen in Zeile %2 wird nie "
                        u"geschlossen."_s,
                        nextLine);
            case CsvScan::NeedMore:
                // The rest may end in the CR of a CR LF pair.
                if (filled - next > limits.maxRecordBytes + 1)
                    damaged(longRecord(), nextLine);
                refill(limits.chunkBytes);
                break;
            }
        }
    }

    // Appends the texts of the record in the tokenizer to the batch.
    void appendRecord(CsvBatch& batch)
    {
        const CsvEncoding encoding = file.encoding();
        for (const CsvField field : tokenizer.fields()) {
            const char* begin = buffer.data() + field.begin;
            const char* end = buffer.data() + field.end;
            if (CsvIsQuoted(begin, end)) {
                unquoted.clear();
                CsvUnquote(begin, end, unquoted);
                begin = unquoted.data();
                end = begin + unquoted.size();
            }
            CsvTextFile::Decode(encoding, begin, std::size_t(end - begin), batch.text);
            batch.textEnds.push_back(batch.text.size());
        }
        batch.recordEnds.push_back(batch.textEnds.size());
    }

    // Fills a batch with the next records; false when the file has no more. Every failure is
    // thrown as WorkbookDamaged with the whole message, after the records before it went into
    // the batch.
    bool fill(CsvBatch& batch)
    {
        try {
            while (batch.records() < CsvBatch::kRecords && batch.text.size() < CsvBatch::kUnits) {
                if (!nextRecord())
                    return false;
                appendRecord(batch);
            }
            return true;
        } catch (const WorkbookDamaged&) {
            throw;
        } catch (const Error& e) {
            damaged(u"Die Textdatei %1 kann ab Zeile %2 nicht gelesen werden: "_s + e.message(), nextLine);
        } catch (const std::bad_alloc&) {
            damaged(
                u"Die Textdatei %1 kann ab Zeile %2 nicht gelesen werden: Der Speicher reicht nicht aus."_s,
                nextLine);
        }
    }
};

// Reads the records on a thread of its own, a few batches ahead of the cells asked for; where
// no thread can be started, the batches are read when they are asked for.
struct CsvReadAhead {
    explicit CsvReadAhead(CsvRecordReader& recordReader) : reader(recordReader) { batches.start(); }

    CsvReadAhead(const CsvReadAhead&) = delete;
    CsvReadAhead& operator=(const CsvReadAhead&) = delete;

    // The next batch, or std::nullopt after the last; throws WorkbookDamaged after the records
    // before the damage were handed out. `done` is the batch read before, given back for reuse.
    std::optional<std::unique_ptr<CsvBatch>> next(std::unique_ptr<CsvBatch> done)
    {
        if (held != nullptr)
            held->batch = std::move(done);
        held = nullptr;
        held = batches.next();
        if (held == nullptr)
            return std::nullopt;
        return std::move(held->batch);
    }

    // A batch as the read-ahead hands it over; the reader takes the batch out and gives it back.
    struct Slot {
        std::unique_ptr<CsvBatch> batch;
        void clear()
        {
            if (!batch)
                batch = std::make_unique<CsvBatch>();
            batch->clear();
        }
        bool empty() const { return !batch || batch->records() == 0; }
    };

    CsvRecordReader& reader;
    Slot* held = nullptr; // the slot of the batch handed out last
    ReadAhead<Slot> batches{kBatchesAhead, [this](Slot& slot) { return reader.fill(*slot.batch); }};
};

} // namespace

struct CsvCellSource::State {
    State(const QString& path, const CsvLimits& limits)
        : path(path), shown(QDir::toNativeSeparators(path)), reader(file, shown, limits)
    {
    }

    QString path;
    QString shown;
    CsvTextFile file;
    CsvDialect dialect;
    CsvRecordReader reader;
    std::unique_ptr<CsvReadAhead> ahead; // declared after what it reads: it goes first
    std::unique_ptr<CsvBatch> batch;     // the batch holding the current record
    std::size_t current = 0;             // the current record in `batch`
    std::size_t following = 0;           // the record after it in `batch`
    int row = -1;                        // the current record (-1 before the first)
    int endRow = -1;                     // the number of records, once the end was reached
    QString failure;                     // damage found while reading, repeated on every later read

    // Moves to the next record; false after the last.
    bool advance()
    {
        while (!batch || following >= batch->records()) {
            std::optional<std::unique_ptr<CsvBatch>> next = ahead->next(std::move(batch));
            if (!next)
                return false;
            batch = std::move(*next);
            following = 0;
        }
        current = following++;
        return true;
    }

    // The fields of the current record.
    std::size_t fieldCount() const
    {
        const std::size_t first = current == 0 ? 0 : batch->recordEnds[current - 1];
        return batch->recordEnds[current] - first;
    }

    // The text of a field of the current record; empty beyond its last field.
    QStringView field(std::size_t column) const
    {
        if (column >= fieldCount())
            return {};
        const std::size_t first = current == 0 ? 0 : batch->recordEnds[current - 1];
        const std::size_t index = first + column;
        const qsizetype begin = index == 0 ? 0 : batch->textEnds[index - 1];
        return QStringView(batch->text).sliced(begin, batch->textEnds[index] - begin);
    }
};

CsvCellSource::CsvCellSource(const CsvLimits& limits) : m_limits(limits) {}

CsvCellSource::~CsvCellSource() = default;

QStringList CsvCellSource::Patterns()
{
    return {u"*.csv"_s, u"*.tsv"_s, u"*.txt"_s};
}

bool CsvCellSource::HandlesPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"csv"_s || suffix == u"tsv"_s || suffix == u"txt"_s;
}

CsvDialect CsvCellSource::dialect() const
{
    return m ? m->dialect : CsvDialect();
}

CsvEncoding CsvCellSource::encoding() const
{
    return m ? m->file.encoding() : CsvEncoding::Utf8;
}

void CsvCellSource::open(const QString& path)
{
    close();
    auto state = std::make_unique<State>(path, m_limits);
    try {
        state->file.open(path, m_busy);
        m = std::move(state);
        restart();
        // Reading the first record now lets a file that is no text fail the open.
        ensureRow(0);
    } catch (const WorkbookDamaged& e) {
        close();
        throw Error(e.message());
    } catch (const Error& e) {
        close();
        throw Error(u"Die Textdatei %1 kann nicht gelesen werden: %2"_s.arg(QDir::toNativeSeparators(path),
                                                                            e.message()));
    } catch (const std::bad_alloc&) {
        close();
        throw Error(u"Die Textdatei %1 kann nicht gelesen werden: Der Speicher reicht nicht aus."_s.arg(
            QDir::toNativeSeparators(path)));
    }
}

void CsvCellSource::close()
{
    m.reset();
}

void CsvCellSource::restart()
{
    // The reading ahead stops before the file goes back to its start.
    m->ahead.reset();
    m->batch.reset();
    m->row = -1;
    m->dialect = m->reader.restart();
    m->ahead = std::make_unique<CsvReadAhead>(m->reader);
}

void CsvCellSource::damaged(const QString& cause, qint64 line)
{
    if (m->failure.isEmpty())
        m->failure = cause.arg(m->shown, QString::number(line));
    throw WorkbookDamaged(m->failure);
}

void CsvCellSource::ensureRow(int row)
{
    // Past the end every row is empty; reading the file again would not change that.
    if (m->endRow >= 0 && row >= m->endRow)
        return;
    if (row < m->row)
        restart();
    while (m->row < row) {
        // Rows are counted in int, like the worksheet's; a file with more records ends there.
        if (m->row == INT_MAX - 1 || !m->advance()) {
            // No record is current now: the row after the last one.
            m->endRow = ++m->row;
            return;
        }
        ++m->row;
    }
}

QStringView CsvCellSource::cellView(int column, int row)
{
    if (!m || column < 0 || row < 0)
        return {};
    if (!m->failure.isEmpty())
        throw WorkbookDamaged(m->failure);
    try {
        ensureRow(row);
    } catch (const WorkbookDamaged& e) {
        // Found while reading ahead, the message complete.
        if (m->failure.isEmpty())
            m->failure = e.message();
        throw WorkbookDamaged(m->failure);
    } catch (const Error& e) {
        m->ahead.reset(); // the line count is the reading thread's until it is gone
        damaged(u"Die Textdatei %1 kann ab Zeile %2 nicht gelesen werden: "_s + e.message(),
                m->reader.nextLine);
    } catch (const std::bad_alloc&) {
        m->ahead.reset();
        damaged(u"Die Textdatei %1 kann ab Zeile %2 nicht gelesen werden: Der Speicher reicht nicht aus."_s,
                m->reader.nextLine);
    }
    if (row != m->row || row == m->endRow)
        return {};
    return m->field(std::size_t(column));
}

QString CsvCellSource::readCell(int column, int row)
{
    return cellView(column, row).toString();
}

QStringView CsvCellSource::readCellView(int column, int row)
{
    return cellView(column, row);
}

void CsvCellSource::forEachCell(const std::function<void(int column, int row, const QString& text)>& visit)
{
    if (!m)
        return;
    for (int row = 0;; ++row) {
        const QStringView first = cellView(0, row);
        if (m->endRow >= 0 && row >= m->endRow)
            return;
        if (!first.isEmpty())
            visit(0, row, first.toString());
        const std::size_t count = m->fieldCount();
        for (std::size_t column = 1; column < count; ++column) {
            const QString text = cellView(int(column), row).toString();
            if (!text.isEmpty())
                visit(int(column), row, text);
        }
    }
}

} // namespace zz

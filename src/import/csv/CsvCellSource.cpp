#include "import/csv/CsvCellSource.h"

#include "import/csv/CsvTokenizer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <QDir>
#include <QFileInfo>
#include <vector>

using namespace Qt::StringLiterals;

namespace zz {

struct CsvCellSource::State {
    explicit State(const QString& path) : path(path), shown(QDir::toNativeSeparators(path)) {}

    QString path;
    QString shown;
    CsvTextFile file;
    CsvDialect dialect;
    CsvTokenizer tokenizer{';'};
    std::vector<char> buffer;
    std::size_t filled = 0; // bytes of `buffer` that hold text
    std::size_t next = 0;   // where the next record starts
    bool atEnd = false;     // the file has no more bytes after `filled`
    int row = -1;           // the record the tokenizer holds
    int endRow = -1;        // the number of records, once the end was reached
    qint64 recordLine = 0;  // the line the current record starts on (1-based)
    qint64 nextLine = 1;
    std::vector<char> unquoted;
    QString cell;    // the text of the last cell handed out
    QString failure; // damage found while reading, repeated on every later read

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
    auto state = std::make_unique<State>(path);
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
    m->file.rewind();
    m->filled = 0;
    m->next = 0;
    m->atEnd = false;
    while (!m->atEnd && m->filled < CsvDialectSampleBytes)
        m->refill(m_limits.chunkBytes);
    m->dialect = DetectCsvDialect(m->buffer.data(), m->filled, m->atEnd);
    m->tokenizer = CsvTokenizer(m->dialect.separator);
    m->next = m->dialect.skipBytes;
    m->nextLine = 1 + m->dialect.skippedLines;
    m->row = -1;
}

QString CsvCellSource::longRecord() const
{
    return u"Die Textdatei %1 ist beschädigt: Zeile %2 ist länger als "_s +
           QString::number(m_limits.maxRecordBytes >> 20) + u" MiB."_s;
}

void CsvCellSource::damaged(const QString& cause, qint64 line)
{
    if (m->failure.isEmpty())
        m->failure = cause.arg(m->shown, QString::number(line));
    throw WorkbookDamaged(m->failure);
}

bool CsvCellSource::nextRecord()
{
    for (;;) {
        const CsvScan scan =
            m->tokenizer.scan(m->buffer.data(), m->filled, m->next, m->atEnd, m_limits.maxColumns);
        switch (scan) {
        case CsvScan::Record:
            if (m->tokenizer.contentEnd() - m->next > m_limits.maxRecordBytes)
                damaged(longRecord(), m->nextLine);
            m->recordLine = m->nextLine;
            m->nextLine += m->tokenizer.lineEnds();
            m->next = m->tokenizer.recordEnd();
            return true;
        case CsvScan::End:
            return false;
        case CsvScan::Binary: {
            const auto byte = static_cast<unsigned char>(m->buffer[m->tokenizer.problemOffset()]);
            const QString code = u"%1"_s.arg(uint(byte), 2, 16, QChar(u'0')).toUpper();
            damaged(u"Die Datei %1 ist keine Textdatei: Zeile %2 enthält das Steuerzeichen "_s + code +
                        u" hex."_s,
                    m->nextLine + m->tokenizer.lineEnds());
        }
        case CsvScan::Unclosed:
            damaged(
                u"Die Textdatei %1 ist beschädigt: Das Anführungszeichen in Zeile %2 wird nie geschlossen."_s,
                m->nextLine);
        case CsvScan::NeedMore:
            // The rest may end in the CR of a CR LF pair.
            if (m->filled - m->next > m_limits.maxRecordBytes + 1)
                damaged(longRecord(), m->nextLine);
            m->refill(m_limits.chunkBytes);
            break;
        }
    }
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
        if (m->row == INT_MAX - 1 || !nextRecord()) {
            // The tokenizer holds no record now: the row after the last one.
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
    } catch (const Error& e) {
        if (e.message() == m->failure)
            throw;
        damaged(u"Die Textdatei %1 kann ab Zeile %2 nicht gelesen werden: "_s + e.message(), m->nextLine);
    } catch (const std::bad_alloc&) {
        damaged(u"Die Textdatei %1 kann ab Zeile %2 nicht gelesen werden: Der Speicher reicht nicht aus."_s,
                m->nextLine);
    }
    const auto& fields = m->tokenizer.fields();
    if (row != m->row || std::size_t(column) >= fields.size())
        return {};
    const CsvField field = fields[std::size_t(column)];
    const char* begin = m->buffer.data() + field.begin;
    const char* end = m->buffer.data() + field.end;
    m->cell.resize(0);
    if (CsvIsQuoted(begin, end)) {
        m->unquoted.clear();
        CsvUnquote(begin, end, m->unquoted);
        begin = m->unquoted.data();
        end = begin + m->unquoted.size();
    }
    CsvTextFile::Decode(m->file.encoding(), begin, std::size_t(end - begin), m->cell);
    return m->cell;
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
        const std::size_t count = m->tokenizer.fields().size();
        for (std::size_t column = 1; column < count; ++column) {
            const QString text = cellView(int(column), row).toString();
            if (!text.isEmpty())
                visit(int(column), row, text);
        }
    }
}

} // namespace zz

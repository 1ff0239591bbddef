// Workbooks that would need more memory than reading may take: a shared-string table beyond its
// limit, an entry longer than any cell, and many rows sharing one long text. Reading stops with
// a message naming the workbook and the limit, or goes on in bounded batches; never
// std::bad_alloc. The workbooks are generated here, streamed into the zip file.

#include "import/xlsx/SharedStringTable.h"
#include "import/xlsx/XlsxCellSource.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "XlsxTestSupport.h"

#include <cstring>
#include <functional>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// Gives the next piece of a part into `out` (emptied before); false once there is none.
using Pieces = std::function<bool(std::string& out)>;

// A part whose bytes are made while libzip deflates them, so a part of hundreds of MiB needs
// no more memory than a piece.
struct StreamedPart {
    explicit StreamedPart(Pieces pieces) : next(std::move(pieces)) {}

    Pieces next;
    std::string piece;
    std::size_t offset = 0;
    bool done = false;

    static zip_int64_t callback(void* data, void* buffer, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<StreamedPart*>(data);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            return 0;
        case ZIP_SOURCE_READ: {
            zip_uint64_t given = 0;
            auto* out = static_cast<char*>(buffer);
            while (given < length) {
                if (self->offset == self->piece.size()) {
                    self->piece.clear();
                    self->offset = 0;
                    if (self->done || !self->next(self->piece))
                        self->done = true;
                    if (self->piece.empty())
                        break;
                }
                const std::size_t n =
                    std::min<std::size_t>(length - given, self->piece.size() - self->offset);
                std::memcpy(out + given, self->piece.data() + self->offset, n);
                self->offset += n;
                given += n;
            }
            return zip_int64_t(given);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(buffer);
            zip_stat_init(stat);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return 2 * sizeof(int);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
        }
    }
};

// The small parts of WorkbookBuilder, with the shared strings and the worksheet streamed.
void WriteStreamedWorkbook(const QString& path, Pieces sharedStrings, Pieces sheet)
{
    const QString small = path + u".small.xlsx"_s;
    zz::test::WorkbookBuilder().write(small);
    int code = 0;
    zip_t* from = zip_open(zz::LibraryFileName(small).constData(), ZIP_RDONLY, &code);
    QVERIFY(from != nullptr);
    zip_t* to = zip_open(zz::LibraryFileName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(to != nullptr);
    StreamedPart strings(std::move(sharedStrings));
    StreamedPart rows(std::move(sheet));
    for (zip_int64_t i = 0; i < zip_get_num_entries(from, 0); ++i) {
        const std::string name = zip_get_name(from, zip_uint64_t(i), 0);
        zip_source_t* source = nullptr;
        if (name == "xl/sharedStrings.xml")
            source = zip_source_function(to, &StreamedPart::callback, &strings);
        else if (name == "xl/worksheets/sheet1.xml")
            source = zip_source_function(to, &StreamedPart::callback, &rows);
        else
            source = zip_source_zip(to, from, zip_uint64_t(i), 0, 0, -1);
        QVERIFY(source != nullptr);
        const zip_int64_t index = zip_file_add(to, name.c_str(), source, 0);
        QVERIFY(index >= 0);
        QCOMPARE(zip_set_file_compression(to, zip_uint64_t(index), ZIP_CM_DEFLATE, 1), 0);
    }
    QCOMPARE(zip_close(to), 0);
    zip_discard(from);
    QFile::remove(small);
}

// The head, `count` items made by `item(i, out)`, and the end of a shared-string part, a few
// thousand items a piece.
Pieces SharedStrings(long long count, std::function<void(long long, std::string&)> item,
                     long long declared = -1)
{
    return [=, i = -1LL](std::string& out) mutable {
        if (i == -1) {
            out =
                R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" uniqueCount=")" +
                std::to_string(declared < 0 ? count : declared) + "\">";
            ++i;
            return true;
        }
        if (i > count)
            return false;
        for (int k = 0; k < 4096 && i < count; ++k)
            item(i++, out);
        if (i == count) {
            out += "</sst>";
            ++i;
        }
        return true;
    };
}

// A worksheet of `count` rows, each a shared string in column A (index `index(row)`).
Pieces SheetOfSharedStrings(
    int count, std::function<long long(int)> index = [](int) { return 0LL; })
{
    return [=, row = 0](std::string& out) mutable {
        if (row == 0)
            out =
                R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
        if (row > count)
            return false;
        for (int k = 0; k < 4096 && row < count; ++k) {
            ++row;
            const std::string r = std::to_string(row);
            out += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(index(row)) +
                   "</v></c></row>";
        }
        if (row == count) {
            out += "</sheetData></worksheet>";
            ++row;
        }
        return true;
    };
}

// An item of `length` characters, its number in front.
std::string Item(long long i, std::size_t length, bool rich)
{
    std::string text = std::to_string(i) + ' ';
    text.resize(length, 'x');
    return rich ? "<si><r><t>" + text + "</t></r></si>" : "<si><t>" + text + "</t></si>";
}

// The message of the failure that ends opening `path`; empty when it opens.
QString OpenFailure(const QString& path, const zz::XlsxLimits& limits = {})
{
    zz::XlsxCellSource source(limits);
    try {
        source.open(path);
    } catch (const std::bad_alloc&) {
        return u"std::bad_alloc"_s;
    } catch (const zz::Error& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestXlsxLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void sharedStringsBeyondTheLimit_data();
    void sharedStringsBeyondTheLimit();
    void tableOfMillionsOfLongStrings();
    void rowsSharingOneLongText();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Under a limit of 1 MiB: many short entries (read by the quick reader), rich-text entries
// (read by the XML parser), one entry beyond the whole limit; and, under the default limit, one
// entry longer than any entry is read.
void TestXlsxLimits::sharedStringsBeyondTheLimit_data()
{
    QTest::addColumn<quint64>("limit"); // 0: the default
    QTest::addColumn<qlonglong>("count");
    QTest::addColumn<qlonglong>("length");
    QTest::addColumn<bool>("rich");
    QTest::addColumn<QString>("cause");
    const QString table = u"Die Tabelle der gemeinsamen Texte braucht mehr als 1 MiB Speicher"_s;
    QTest::newRow("many short entries") << (quint64(1) << 20) << 200000LL << 4LL << false << table;
    QTest::newRow("many rich-text entries") << (quint64(1) << 20) << 20000LL << 60LL << true << table;
    QTest::newRow("one entry beyond the limit") << (quint64(1) << 20) << 1LL << 2000000LL << false << table;
    QTest::newRow("one entry beyond the limit, rich text")
        << (quint64(1) << 20) << 1LL << 2000000LL << true << table;
    QTest::newRow("one entry longer than any")
        << quint64(0) << 1LL << qlonglong(zz::SharedStringTable::kMostItemBytes) + 10 << false
        << u"Ein Eintrag der Tabelle der gemeinsamen Texte ist länger als 64 MiB"_s;
}

void TestXlsxLimits::sharedStringsBeyondTheLimit()
{
    QFETCH(quint64, limit);
    QFETCH(qlonglong, count);
    QFETCH(qlonglong, length);
    QFETCH(bool, rich);
    QFETCH(QString, cause);
    const QString file = path(u"table.xlsx"_s);
    WriteStreamedWorkbook(
        file,
        SharedStrings(count,
                      [=](long long i, std::string& out) { out += Item(i, std::size_t(length), rich); }),
        SheetOfSharedStrings(3));
    zz::XlsxLimits limits;
    if (limit != 0)
        limits.maxSharedStringBytes = limit;
    const QString message = OpenFailure(file, limits);
    QVERIFY2(message.startsWith(
                 u"Die Arbeitsmappe %1 kann nicht gelesen werden: "_s.arg(QDir::toNativeSeparators(file))) &&
                 message.contains(cause),
             qPrintable(message));

    // Just within the limit, the same table is read.
    if (limit != 0 && count > 1) {
        limits.maxSharedStringBytes = std::uint64_t(count) * std::uint64_t(length + 4) + 4;
        zz::XlsxCellSource source(limits);
        source.open(file);
        QCOMPARE(source.readCell(0, 2),
                 QString::fromStdString(Item(0, std::size_t(length), false).substr(7, std::size_t(length))));
    }
}

// The table of a 25 MB workbook of three articles holding 5,000,000 entries of 800 characters
// (4 GB) is refused under the default limit, by the batch with status 3. The part states all
// of them but holds only as many as the limit needs to be passed: reading stops there.
void TestXlsxLimits::tableOfMillionsOfLongStrings()
{
    const zz::XlsxLimits limits;
    const auto entries = static_cast<long long>(limits.maxSharedStringBytes / 800) + 20000;
    const QString file = path(u"Preisliste groß.xlsx"_s);
    WriteStreamedWorkbook(
        file,
        SharedStrings(
            entries, [](long long i, std::string& out) { out += Item(i, 800, false); }, 5000000),
        SheetOfSharedStrings(3, [](int row) { return row * 1000LL; }));
    QVERIFY(QFileInfo(file).size() < (30 << 20));

    QTemporaryDir dir;
    const zz::test::ProcessRun run = zz::test::RunBatch(
        {u"infile="_s + file, u"outdir="_s + dir.filePath(u"out"_s)}, dir.filePath(u"home"_s));
    QCOMPARE(run.status, 3);
    QVERIFY2(
        run.err.contains(QDir::toNativeSeparators(file)) &&
            run.err.contains(u"braucht mehr als %1 MiB Speicher"_s.arg(limits.maxSharedStringBytes >> 20)),
        qPrintable(run.err));
    QVERIFY(!run.err.contains(u"bad_alloc"_s));
    QVERIFY(!QFileInfo::exists(dir.filePath(u"out/ZUREZERE.001"_s)));
}

// 100,000 rows share one text of 32,767 characters: the table is small, and the rows are read
// ahead in batches bounded by the bytes of their texts, not by their number. (Writing their
// lines out is the saving's part.)
void TestXlsxLimits::rowsSharingOneLongText()
{
    constexpr int kRows = 100000;
    std::string text(32767, 'y');
    text.replace(0, 6, "Anfang");
    const QString file = path(u"lang.xlsx"_s);
    WriteStreamedWorkbook(
        file,
        SharedStrings(1, [&text](long long, std::string& out) { out += "<si><t>" + text + "</t></si>"; }),
        SheetOfSharedStrings(kRows));
    QVERIFY(QFileInfo(file).size() < (4 << 20));
    zz::XlsxCellSource source;
    source.open(file);
    const QString expected = QString::fromStdString(text);
    for (int row = 0; row < kRows; ++row) {
        const QStringView cell = source.readCellView(0, row);
        if (cell.size() != 32767 || (row % 9973 == 0 && cell != expected))
            QFAIL(qPrintable(u"row %1: %2 characters"_s.arg(row).arg(cell.size())));
    }
    QCOMPARE(source.readCell(0, kRows), QString());
}

QTEST_GUILESS_MAIN(TestXlsxLimits)
#include "TestXlsxLimits.moc"

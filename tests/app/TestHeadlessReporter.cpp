// What the batch without a display writes to standard error.
#include "app/HeadlessReporter.h"
#include "support/Platform.h"

#include <cstdio>
#include <memory>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// std::unique_ptr calls its deleter only for a non-null pointer, so a failed tmpfile() never
// reaches fclose. Closing also removes the temporary file.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

QByteArray Content(std::FILE* file)
{
    // The reporter writes through this same stream, which leaves the position at the end. C also
    // requires a flush or a repositioning between writing and reading, and rewind serves as both.
    std::rewind(file);
    QByteArray bytes;
    char buffer[256];
    // The last block is usually shorter than the buffer, so only the n bytes read are appended. A
    // count of 0 ends the loop, at end of file or on a read error.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
        bytes.append(buffer, static_cast<qsizetype>(n));
    return bytes;
}

} // namespace

class TestHeadlessReporter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void message_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        // The null workbook makes message() skip setWorkbook, so no path and colon are expected
        // before the text.
        QTest::newRow("no workbook yet: the text alone") << QString() << u"Falsche Commandline Parameter!"_s
                                                         << QByteArray("Falsche Commandline Parameter!\n");
        QTest::newRow("bare CR between missing headings becomes LF")
            << u"/daten/liste.xlsx"_s
            << u"Tabelle enthält fehlende notwendige Kopfdaten! \rArtikelNr\rBezeichnung1"_s
            << "/daten/liste.xlsx: Tabelle enth\xc3\xa4lt fehlende notwendige Kopfdaten! \nArtikelNr\nBezeichnung1\n"_ba;
        // The pair after a gives one LF, while the two bare CRs after c give two, hence the empty
        // line before d. The last LF ends the message.
        QTest::newRow("CR LF becomes one LF, LF stays")
            << u"liste.xlsx"_s << u"a\r\nb\nc\r\rd"_s << QByteArray("liste.xlsx: a\nb\nc\n\nd\n");
        QTest::newRow("path with blanks and umlauts as given")
            << u"./Preise Müller.xlsx"_s << u"Fehler beim Konvertieren"_s
            << "./Preise M\xc3\xbcller.xlsx: Fehler beim Konvertieren\n"_ba;
    }

    void message()
    {
        QFETCH(QString, workbook);
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        const std::unique_ptr<std::FILE, FileClose> out(std::tmpfile());
        QVERIFY(out);
        HeadlessReporter reporter(out.get());
        if (!workbook.isEmpty())
            reporter.setWorkbook(workbook);
        reporter.showMessage(text);
        // The workbook as given, with the system's separators; the bytes in the encoding of a
        // redirected stream (UTF-8 here, the console's code page on Windows).
        QString expected = QString::fromUtf8(written);
        // Only the leading path is replaced, so a slash in the message text would stay. The size
        // counts QString characters, not UTF-8 bytes, so it fits only after fromUtf8: ü counts as
        // one.
        if (!workbook.isEmpty())
            expected.replace(0, workbook.size(), QDir::toNativeSeparators(workbook));
        QCOMPARE(Content(out.get()), platform::StreamBytes(expected));
    }

    // The field-mapping dialog cannot be shown: it counts as cancelled, and the message says so
    // naming the workbook.
    void fieldMappingIsCancelled()
    {
        const std::unique_ptr<std::FILE, FileClose> out(std::tmpfile());
        QVERIFY(out);
        HeadlessReporter reporter(out.get());
        reporter.setWorkbook(u"liste.xlsx"_s);
        FieldMappingRequest request;
        request.headings.keys = {u"NUMMER"_s};
        // An arbitrary entry that must survive the cancelled request unchanged.
        request.table[1] = 7;
        QVERIFY(!reporter.askFieldMapping(request));
        QCOMPARE(request.table[1], 7);
        QCOMPARE(Content(out.get()),
                 platform::StreamBytes(
                     u"liste.xlsx: Feldzuordnung ohne Bildschirm nicht möglich: abgebrochen\n"_s));
    }
};

} // namespace zz

QTEST_GUILESS_MAIN(zz::TestHeadlessReporter)
#include "TestHeadlessReporter.moc"

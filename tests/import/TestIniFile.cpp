/*
 * Checks how IniFile reads INI text in several encodings and how WriteIniFile writes it. The
 * reading tests prepare raw bytes, in a temporary folder or in memory, and ask for single values
 * by section and key. The writing tests go the other way round: they write sections and then read
 * them back through IniFile or compare the bytes. A file that cannot be used as text reads as
 * empty and leaves a line in the log, whereas a write that fails throws an Error and keeps the
 * previous content. Tests that touch the disk create a fresh temporary folder per row, so rows do
 * not influence one another.
 */
#include "import/IniFile.h"
#include "ImportTestSupport.h"
#include "support/Error.h"
#include "testsupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace zz {

// Qt Test runs the private slots as tests. Where a slot has a partner ending in _data, the partner
// is called first and the slot then runs once per row; writtenLayout has none and runs once.
// Rename both together, or QFETCH finds no data.
class TestIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void values_data();
    void values();
    void wholeNumber_data();
    void wholeNumber();
    void noTextReadsAsEmpty_data();
    void noTextReadsAsEmpty();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void writtenLayout();
    void unwritableLeavesFileAlone_data();
    void unwritableLeavesFileAlone();
};

namespace {

// Stands for a key that is not found, both as the expected value of a row and as the default
// handed to IniFile::value. That tells a missing key from one that is present but empty. No row
// may use this text as a real value.
const QString Absent = u"<absent>"_s;

} // namespace

// The content is given as bytes rather than as QString, because line ends and encoding are part of
// what is tested.
void TestIniFile::values_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("section and key without regard to case")
        << QByteArray("[Mapping]\r\n1=Art.Nr.\r\n") << u"MAPPING"_s << u"1"_s << u"Art.Nr."_s;
    QTest::newRow("key without regard to case")
        << QByteArray("[S]\nFaktorLP100=7\n") << u"s"_s << u"faktorlp100"_s << u"7"_s;
    QTest::newRow("value is everything after the first equals sign")
        << QByteArray("[S]\nk=a=b\n") << u"S"_s << u"k"_s << u"a=b"_s;
    QTest::newRow("value and key trimmed")
        << QByteArray("[S]\n  k \t= \t x y \t\n") << u"S"_s << u"k"_s << u"x y"_s;
    // Trimming comes before the removal of the quotes, so quotes are the way to keep blanks at the
    // ends of a value.
    QTest::newRow("quoted value loses its quotes, keeps its blanks")
        << QByteArray("[S]\nk=\" x \"\n") << u"S"_s << u"k"_s << u" x "_s;
    // The single character is both the first and the last one, so looking at both ends is not
    // enough: a value needs at least two characters before a pair of quotes may be removed.
    QTest::newRow("lone quote stays") << QByteArray("[S]\nk=\"\n") << u"S"_s << u"k"_s << u"\""_s;
    // The expected text is empty, not Absent, so contains() must be true and the default must not
    // be returned.
    QTest::newRow("empty value is present") << QByteArray("[S]\nk=\n") << u"S"_s << u"k"_s << QString();
    QTest::newRow("semicolon comment") << QByteArray("[S]\n;k=1\nk=2\n") << u"S"_s << u"k"_s << u"2"_s;
    QTest::newRow("hash comment") << QByteArray("[S]\n  # k=1\nk=2\n") << u"S"_s << u"k"_s << u"2"_s;
    QTest::newRow("first of duplicate keys wins")
        << QByteArray("[S]\nk=1\nK=2\n") << u"S"_s << u"k"_s << u"1"_s;
    // [S] and [s] count as one section, and the [T] between them does not end it: k is 1 from the
    // first block, not 2 from the last.
    QTest::newRow("first wins across repeated sections")
        << QByteArray("[S]\nk=1\n[T]\nk=3\n[s]\nk=2\n") << u"S"_s << u"k"_s << u"1"_s;
    QTest::newRow("key of another section is absent")
        << QByteArray("[T]\nk=1\n") << u"S"_s << u"k"_s << Absent;
    QTest::newRow("key before any section belongs to none")
        << QByteArray("k=1\n[S]\n") << u"S"_s << u"k"_s << Absent;
    QTest::newRow("line without equals sign ignored")
        << QByteArray("[S]\nk\nk=2\n") << u"S"_s << u"k"_s << u"2"_s;
    QTest::newRow("section name trimmed")
        << QByteArray("[ Mapping ]\n2=X\n") << u"Mapping"_s << u"2"_s << u"X"_s;
    // The literal is split before the e because a hex escape takes in as many hex digits as
    // follow; unsplit, the last escape would read as 9Fe instead of 9F.
    QTest::newRow("UTF-8 byte-order mark skipped") << QByteArray("\xEF\xBB\xBF[S]\nk=Gr\xC3\xB6\xC3\x9F"
                                                                 "e\n")
                                                   << u"S"_s << u"k"_s << u"Größe"_s;
    // F6 followed by DF is not valid UTF-8, which triggers the fallback. Byte 80 is the euro sign
    // in Windows-1252 but a control character in Latin-1, so the row tells these two encodings
    // apart.
    QTest::newRow("Windows-1252 when no UTF-8") << QByteArray("[S]\nk=Gr\xF6\xDF"
                                                              "e \x80\n")
                                                << u"S"_s << u"k"_s << u"Größe €"_s;
    // The length 18 has to be given, since the text contains NUL bytes and would otherwise end
    // after the bracket: 2 bytes of mark plus 8 characters of 2 bytes each.
    QTest::newRow("UTF-16 with byte-order mark")
        << QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE4\0\n\0", 18) << u"S"_s << u"k"_s << u"ä"_s;
    QTest::newRow("CR-only line ends") << QByteArray("[S]\rk=1\rj=2\r") << u"S"_s << u"j"_s << u"2"_s;
    QTest::newRow("CR-only line ends keep lines apart")
        << QByteArray("[S]\rk=1\rj=2\r") << u"S"_s << u"k"_s << u"1"_s;
    QTest::newRow("no line end at the end") << QByteArray("[S]\r\nk=1") << u"S"_s << u"k"_s << u"1"_s;
    // A reader that takes lines in pieces of a fixed size would lose its place here; j is found
    // only if the 200000 characters are passed over as one line.
    QTest::newRow("line after a very long line")
        << QByteArray("[S]\nlong=" + QByteArray(200000, 'a') + "\nj=2\n") << u"S"_s << u"j"_s << u"2"_s;
}

void TestIniFile::values()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"map.txt"_s);
    test::WriteFile(path, content);

    // Both ways of building an IniFile, from a path and from bytes in memory, must give the same
    // answers for the same content.
    for (const IniFile& ini : {IniFile(path), IniFile::fromData(content)}) {
        // contains() and value() are checked against the same expectation, so they cannot disagree
        // about whether a key is there.
        QCOMPARE(ini.contains(section, key), expected != Absent);
        QCOMPARE(ini.value(section, key, Absent), expected);
    }
}

void TestIniFile::wholeNumber_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("expected"); // -999 for "counts as absent"

    QTest::newRow("decimal") << QByteArray("FaktorLP100=119") << qint64(119);
    QTest::newRow("negative") << QByteArray("FaktorLP100=-5") << qint64(-5);
    QTest::newRow("plus sign") << QByteArray("FaktorLP100=+7") << qint64(7);
    QTest::newRow("blanks around") << QByteArray("FaktorLP100 =  80 ") << qint64(80);
    QTest::newRow("hexadecimal 0x") << QByteArray("FaktorLP100=0x1F") << qint64(31);
    QTest::newRow("hexadecimal 0X") << QByteArray("FaktorLP100=0X1f") << qint64(31);
    QTest::newRow("decimal point is no whole number") << QByteArray("FaktorLP100=1.19") << qint64(-999);
    QTest::newRow("decimal comma is no whole number") << QByteArray("FaktorLP100=1,19") << qint64(-999);
    QTest::newRow("trailing letters") << QByteArray("FaktorLP100=12abc") << qint64(-999);
    QTest::newRow("dollar hex not accepted") << QByteArray("FaktorLP100=$10") << qint64(-999);
    QTest::newRow("x hex not accepted") << QByteArray("FaktorLP100=x10") << qint64(-999);
    QTest::newRow("0x without digits") << QByteArray("FaktorLP100=0x") << qint64(-999);
    QTest::newRow("empty") << QByteArray("FaktorLP100=") << qint64(-999);
    // The number has 20 digits, while the largest signed 64-bit value has 19. It must count as
    // absent instead of being wrapped or cut to the limit.
    QTest::newRow("beyond 64 bits") << QByteArray("FaktorLP100=99999999999999999999") << qint64(-999);
    QTest::newRow("absent key") << QByteArray("Other=1") << qint64(-999);
}

void TestIniFile::wholeNumber()
{
    QFETCH(QByteArray, line);
    QFETCH(qint64, expected);

    // The section and key are asked for in lower case here and in mixed case further down, so both
    // number readers are also tested for ignoring case.
    const IniFile ini = IniFile::fromData("[Static]\n" + line + "\n");
    const std::optional<std::int64_t> value = ini.wholeNumber(u"static"_s, u"faktorlp100"_s);
    QCOMPARE(value.has_value(), expected != -999);
    // Dereferencing an empty optional is undefined, so the number is compared only where there is
    // one.
    if (value)
        QCOMPARE(*value, expected);
    // The default 100 differs from the numbers in the rows, so a fallback is visible: 119 stays
    // 119, while 1,19 gives no number and therefore 100.
    QCOMPARE(ini.readInteger(u"Static"_s, u"FaktorLP100"_s, 100), expected == -999 ? 100 : expected);
}

void TestIniFile::noTextReadsAsEmpty_data()
{
    QTest::addColumn<QString>("kind");
    // How the last log line must begin. The path follows at its end and is compared separately,
    // because it changes with each temporary folder.
    QTest::addColumn<QString>("logStart");

    QTest::newRow("binary junk with NUL bytes") << u"binary"_s << u"Sie ist keine Textdatei: "_s;
    QTest::newRow("a folder") << u"folder"_s << u"Das ist ein Ordner, keine Datei. "_s;
    QTest::newRow("no file") << u"missing"_s << u"Die Datei gibt es nicht. "_s;
    QTest::newRow("unreadable") << u"unreadable"_s << u"Sie lässt sich nicht öffnen: "_s;
    QTest::newRow("far too large") << u"large"_s << u"Sie ist größer als 4 MiB"_s;
}

void TestIniFile::noTextReadsAsEmpty()
{
    QFETCH(QString, kind);
    QFETCH(QString, logStart);

    // Must exist before the IniFile is built, since the message is written while the constructor
    // reads the file.
    test::TemporaryLog log;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"map.txt"_s);
    // Holds a valid entry on purpose: if the reader used the good part of a damaged or oversized
    // file, the lookup below would give Nummer instead of the default.
    const QByteArray text("[Mapping]\n1=Nummer\n");
    if (kind == u"folder"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"map.txt"_s));
    } else if (kind != u"missing"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The junk begins with a NUL byte, so its length of 10 is passed explicitly. The large
        // file gets 8 MiB of filler, twice the limit named in the expected message.
        if (kind == u"binary"_s)
            file.write(text + QByteArray("\0\x01\x02\xFF\xFE junk", 10));
        else if (kind == u"large"_s)
            file.write(text + QByteArray(8 * 1024 * 1024, 'x'));
        else
            file.write(text);
        // Closing flushes the text to disk before the permissions are taken away.
        file.close();
        if (kind == u"unreadable"_s) {
#ifdef Q_OS_WIN
            QSKIP("Windows has no owner permission that forbids reading a file (only a read-only flag)");
#else
            // Root is not bound by file permissions, so the open would succeed and the row would
            // fail for no fault of the reader.
            if (geteuid() == 0)
                QSKIP("root reads every file");
#endif
            // Leaves the owner the right to write but not to read, so the file exists and only
            // opening it for reading fails.
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }
    }

    const IniFile ini(path);
    QVERIFY(!ini.contains(u"Mapping"_s, u"1"_s));
    QCOMPARE(ini.value(u"Mapping"_s, u"1"_s, u"Artikel-Nr."_s), u"Artikel-Nr."_s);
    const QStringList lines = log.messages();
    // Looks at the last line only, so other lines may come before it; on failure the whole log is
    // printed.
    QVERIFY2(!lines.isEmpty() && lines.last().startsWith(logStart) && lines.last().endsWith(path),
             qPrintable(lines.join(u'|')));
}

void TestIniFile::writtenValuesReadBack_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("plain text") << u"Art.-Nr."_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("umlauts and euro sign") << u"Größe in €"_s;
    // Reading trims values, so the blanks survive only if the writer puts quotes around them.
    QTest::newRow("blanks at both ends") << u"  Preis  "_s;
    QTest::newRow("a tab at the end") << u"Preis\t"_s;
    // Reading removes one enclosing pair, so the writer has to add a second pair for the original
    // one to come back.
    QTest::newRow("enclosed in quotes") << u"\"Preis\""_s;
    QTest::newRow("a lone quote") << u"\""_s;
    QTest::newRow("equals signs and semicolons") << u"a=b; c"_s;
    QTest::newRow("looks like a section") << u"[Mapping]"_s;
    QTest::newRow("Windows-1252 would hold it, UTF-8 is written") << u"Maß"_s;
}

void TestIniFile::writtenValuesReadBack()
{
    QFETCH(QString, value);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    // The [Static] entry stands in front of the value under test and is read back as well, to show
    // that an awkward value does not damage its neighbours.
    WriteIniFile(path, {{u"Static"_s, {{u"Waehrung"_s, u"EUR"_s}}}, {u"Mapping"_s, {{u"1"_s, value}}}},
                 {u"gespeichert"_s});
    const IniFile ini(path);
    QCOMPARE(ini.value(u"Mapping"_s, u"1"_s, Absent), value);
    QCOMPARE(ini.value(u"Static"_s, u"Waehrung"_s, Absent), u"EUR"_s);
}

void TestIniFile::writtenLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.map"_s);
    WriteIniFile(
        path,
        {{u"Static"_s, {{u"FaktorLP100"_s, u"119"_s}}},
         {u"Mapping"_s, {{u"KopfdatenZeile"_s, u"3"_s}, {u"1"_s, u"Art.-Nr."_s}, {u"2"_s, QString()}}}},
        {u"Mapping-Datei"_s});
    // Fixes the file byte for byte: comment first, CRLF line ends, a blank line before each
    // section, and entries in the order given, not sorted. A key with an empty value is still
    // written, as 2= shows.
    QCOMPARE(test::ReadFile(path), QByteArray("; Mapping-Datei\r\n\r\n"
                                              "[Static]\r\nFaktorLP100=119\r\n"
                                              "\r\n"
                                              "[Mapping]\r\nKopfdatenZeile=3\r\n1=Art.-Nr.\r\n2=\r\n"));
}

void TestIniFile::unwritableLeavesFileAlone_data()
{
    QTest::addColumn<QString>(
        "where"); // "folder": the path is a folder; "missing": in a folder that is not there
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Text the error message must contain. Rows without a cause check only the beginning of the
    // message, since the rest comes from the failed file operation.
    QTest::addColumn<QString>("cause");

    QTest::newRow("a line break in a value")
        << QString() << u"Mapping"_s << u"1"_s << u"Art.\nNr."_s << u"Zeilenumbruch"_s;
    QTest::newRow("a NUL character in a value")
        << QString() << u"Mapping"_s << u"1"_s << QString(QChar(u'\0')) << u"Steuerzeichen"_s;
    QTest::newRow("an equals sign in a key") << QString() << u"Mapping"_s << u"a=b"_s << u"x"_s << u"„a=b“"_s;
    // Written as it stands, the line ;1=x would be skipped as a comment on reading, and the value
    // would be lost without notice.
    QTest::newRow("a key that reads as a comment")
        << QString() << u"Mapping"_s << u";1"_s << u"x"_s << u"„;1“"_s;
    QTest::newRow("a bracket in a section name") << QString() << u"Map]"_s << u"1"_s << u"x"_s << u"„Map]“"_s;
    QTest::newRow("the folder is not there") << u"missing"_s << u"Mapping"_s << u"1"_s << u"x"_s << QString();
    QTest::newRow("the name is a folder") << u"folder"_s << u"Mapping"_s << u"1"_s << u"x"_s << QString();
}

void TestIniFile::unwritableLeavesFileAlone()
{
    QFETCH(QString, where);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, cause);

    QTemporaryDir dir;
    QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    const QByteArray before("[Mapping]\r\n1=Nummer\r\n");
    if (where == u"missing"_s) {
        path = dir.filePath(u"fehlt/Liste.xlsx.txt"_s);
    } else if (where == u"folder"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"Liste.xlsx.txt"_s));
    } else {
        test::WriteFile(path, before);
    }

    try {
        WriteIniFile(path, {{section, {{key, value}}}});
        // Reached only if WriteIniFile returns normally; QFAIL then ends the test as failed.
        QFAIL("no error");
    } catch (const Error& error) {
        QVERIFY2(error.message().startsWith(u"Die Datei "_s + QDir::toNativeSeparators(path) +
                                            u" kann nicht geschrieben werden: "_s),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(cause), qPrintable(error.message()));
    }
    // In the other two cases there is no earlier file to compare with.
    if (where.isEmpty()) {
        QCOMPARE(test::ReadFile(path), before);
    }
    // Lists plain files only, so the folder made under the target name does not appear. The exact
    // comparison also catches a leftover temporary file after a failed write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             where.isEmpty() ? QStringList{u"Liste.xlsx.txt"_s} : QStringList{});
}

} // namespace zz

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(zz::TestIniFile)
#include "TestIniFile.moc"

// The delimited-text reader: dialects and encodings found from the data, damaged files, and the
// whole program converting a CSV price list.

#include "import/csv/CsvCellSource.h"
#include "import/csv/CsvTextFile.h"
#include "support/Cp1252.h"
#include "support/MacRoman.h"
#include "support/Platform.h"
#include "support/ReadAhead.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "testsupport/ZipEntries.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Grid = QList<QStringList>;

namespace {

// Writes delimited lists into temporary folders, reads them back through zz::CsvCellSource and
// compares cells, separator or error text with values spelled out in the test tables. A slot whose
// name ends in _data fills the table for the slot named before that ending, which Qt Test then
// runs once per table row. Later cases start the built programs through Start() and compare their
// output, exit status and written files. The cases share only the locale and path mode that
// initTestCase() sets; those that need files make a folder of their own.
const QString DataDir = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/import/csv/data/");
const QString GoldenDir = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/app/data/golden/");

// Returns the full path, or an empty string when the file can't be opened or takes fewer bytes
// than given. The local QFile closes on return, so the bytes are on disk before a reader or a
// child process opens the path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives a marker instead of an empty array; otherwise a missing
    // output would compare equal to an expected file that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The text in Mac Roman, or std::nullopt when it holds a character that Mac Roman has not.
std::optional<QByteArray> MacRoman(const QString& text)
{
    // Built by searching the decoder backwards, so the test needs no second table: "ß" is looked
    // for from 0x80 upwards and found at 0xA7. ASCII is copied without a search.
    QByteArray bytes;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            bytes.append(char(c.unicode()));
            continue;
        }
        // An int, not an unsigned char: the search has to reach 0x100 to show that no byte
        // matched, where an unsigned char would wrap to 0 and the loop could run on.
        int byte = 0x80;
        while (byte <= 0xFF && zz::FromMacRomanChar(static_cast<unsigned char>(byte)) != c.unicode())
            ++byte;
        if (byte > 0xFF)
            return std::nullopt;
        bytes.append(char(byte));
    }
    return bytes;
}

QByteArray Utf16(const QString& text, bool littleEndian)
{
    // The byte-order mark comes first, then every UTF-16 unit as two bytes: "A" is 41 00 in little
    // endian and 00 41 in big endian. Units are written one by one without checking pairs, so a
    // lone surrogate or a NUL character reaches the file as it stands.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xFF);
        const char hi = char(c.unicode() >> 8);
        bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return bytes;
}

// The cells of the first `rows` rows and the row after them, read through readCell(); empty cells
// at the end of a row are left out.
Grid ReadGrid(zz::CsvCellSource& source, int rows)
{
    Grid grid;
    // Runs to `rows` inclusive, so a list of two records gives a grid of three rows. The extra row
    // shows whether the reader invents a record after the last line end.
    for (int r = 0; r <= rows; ++r) {
        QStringList row;
        // Twelve columns are more than any list in dialects_data() has, so a surplus field with
        // text in it would show up as a difference.
        for (int c = 0; c < 12; ++c)
            row.append(source.readCell(c, r));
        // Cells beyond the end of a record read as empty, so they can't be told from empty fields.
        // Cutting them lets the tables list only the fields up to the last filled one; a blank
        // line becomes an empty list.
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
        grid.append(row);
    }
    return grid;
}

// What a child process left behind. The status is its exit code, -1 when it didn't start or finish
// in time, and -2 when it crashed, so neither failure can pass for an expected code of 0, 1 or 3.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run Start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    // zurezere-cells writes UTF-8 everywhere; the batch writes as a console of the system shows it.
    const auto decode = [&](const QByteArray& bytes) {
        return program == QStringLiteral(ZZ_CELLS_EXE) ? QString::fromUtf8(bytes)
                                                       : zz::platform::StreamText(bytes);
    };
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // waitForFinished() also returns false when the program could not be started. After two
    // minutes a hanging child is killed and waited for, because destroying a QProcess that still
    // runs is not a clean end.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            decode(process.readAllStandardOutput()), decode(process.readAllStandardError())};
}

// The header line carries the day of the run; golden files hold DDMMYY in its place.
QByteArray MaskDate(const QByteArray& bytes)
{
    // Without the multiline option ^ matches only at the very start of the text, so the line feed
    // is named as a second choice. The captured start is put back by \1: "\nV 010226" becomes "\nV
    // DDMMYY".
    static const QRegularExpression header(u"(^|\n)V \\d{6}"_s);
    // Latin-1 maps each byte to one character and back, so bytes outside the header come through
    // unchanged whatever encoding the file has.
    QString text = QString::fromLatin1(bytes);
    text.replace(header, u"\\1V DDMMYY"_s);
    return text.toLatin1();
}

} // namespace

// Qt Test calls the private slots in the order declared, with initTestCase() once before all
// others. A slot without a _data partner runs a single time. A new table test needs both slots
// declared here, with matching names.
class TestCsvCellSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The reader must not depend on the locale: the Qt default is German, the C library's C.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Keeps the standard paths of this process away from the user's real settings. Child
        // processes don't inherit this; they get their surroundings through the environment given
        // to Start().
        QStandardPaths::setTestModeEnabled(true);
    }

    void dialects_data();
    void dialects();
    void separatorFromTheData_data();
    void separatorFromTheData();
    void damaged_data();
    void damaged();
    void damageStaysUntilClosed();
    void damageFarAheadReachesTheReaderInTurn();
    void missingFile();
    void earlierRowReadAgain();
    void readAheadOrInStep_data();
    void readAheadOrInStep();
    void suffixes_data();
    void suffixes();
    void cellsTool();
    void batchModeGivesTheWorkbooksFileSet_data();
    void batchModeGivesTheWorkbooksFileSet();
    void batchModeReportsDamagedText();
    void decodeUtf8_data();
    void decodeUtf8();
};

void TestCsvCellSource::dialects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Grid>("cells");
    QTest::addColumn<int>("chunk");

    // Chosen because the encodings differ on it: "€" is the single byte 80 in Windows-1252, DB in
    // Mac Roman and three bytes in UTF-8.
    const QString umlauts = u"Größe €"_s;
    struct Case {
        const char* name;
        QByteArray bytes;
        Grid cells;
    };
    // Some literals are split after a hex escape on purpose. An escape takes every hex digit that
    // follows, so "\xDFe" would be read as one oversized number, while "\xDF" "e" gives the two
    // bytes wanted. Keep the split when editing a text whose next letter is a to f or a digit.
    const QList<Case> cases{
        {"semicolons and CR LF",
         "Nr;Text\r\n1;Schraube\r\n",
         {{u"Nr"_s, u"Text"_s}, {u"1"_s, u"Schraube"_s}}},
        {"commas and LF", "Nr,Text\n1,Schraube\n", {{u"Nr"_s, u"Text"_s}, {u"1"_s, u"Schraube"_s}}},
        {"tabs and CR only", "Nr\tText\r1\tSchraube\r", {{u"Nr"_s, u"Text"_s}, {u"1"_s, u"Schraube"_s}}},
        {"bars", "Nr|Text\n1|Schraube\n", {{u"Nr"_s, u"Text"_s}, {u"1"_s, u"Schraube"_s}}},
        {"a sep= line names the separator and is no row",
         "sep=,\r\nNr;Preis,Text\r\n1;2,x\r\n",
         {{u"Nr;Preis"_s, u"Text"_s}, {u"1;2"_s, u"x"_s}}},
        {"quoted separators, doubled quotes and line breaks",
         "A;B;C\n\"x;y\";\"Rohr 1/2\"\" verzinkt\";\"erste\r\nzweite\nZeile\"\n",
         {{u"A"_s, u"B"_s, u"C"_s}, {u"x;y"_s, u"Rohr 1/2\" verzinkt"_s, u"erste\r\nzweite\nZeile"_s}}},
        {"a quote inside unquoted text and text after a closing quote stay",
         "A;B\nRohr 1/2\";\"ab\"cd\n",
         {{u"A"_s, u"B"_s}, {u"Rohr 1/2\""_s, u"abcd"_s}}},
        {"blanks, numbers and dates stay as written",
         "A;B;C\n 0012 ; 12,50 ;01.02.2026\n",
         {{u"A"_s, u"B"_s, u"C"_s}, {u" 0012 "_s, u" 12,50 "_s, u"01.02.2026"_s}}},
        {"a short row has empty cells after its last field, an empty quoted field is empty",
         "A;B;C\n1\n\"\";2\n",
         {{u"A"_s, u"B"_s, u"C"_s}, {u"1"_s}, {QString(), u"2"_s}}},
        {"no line end after the last record", "A;B\n1;2", {{u"A"_s, u"B"_s}, {u"1"_s, u"2"_s}}},
        {"a blank line is an empty row", "A;B\n\n1;2\n", {{u"A"_s, u"B"_s}, {}, {u"1"_s, u"2"_s}}},
        {"an empty file has no rows", "", {}},
        {"UTF-8 without byte-order mark",
         "A;B\n" + umlauts.toUtf8() + ";x\n",
         {{u"A"_s, u"B"_s}, {umlauts, u"x"_s}}},
        {"UTF-8 keeps a U+FEFF after its byte-order mark",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "A;B\n",
         {{u"\uFEFFA"_s, u"B"_s}}},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF"
         "A;B\n" +
             umlauts.toUtf8() + ";x\n",
         {{u"A"_s, u"B"_s}, {umlauts, u"x"_s}}},
        {"Windows-1252 when not valid UTF-8",
         "A;B\nGr\xF6\xDF"
         "e \x80;\x84x\x93\n",
         {{u"A"_s, u"B"_s}, {umlauts, u"„x“"_s}}},
        {"Mac Roman as Excel for Mac saves it, with CR line ends",
         "Artikel;Text\rB-1;Gr\x9A\xA7"
         "enverstellbarer \x86"
         "bergangsbogen\rB-2;5 \xDB Pfand, Ma\xA7 \x80u\xA7"
         "erst\r",
         {{u"Artikel"_s, u"Text"_s},
          {u"B-1"_s, u"Größenverstellbarer Übergangsbogen"_s},
          {u"B-2"_s, u"5 € Pfand, Maß Äußerst"_s}}},
        {"Windows-1252 whose signs stand apart from words is no Mac Roman",
         "A;B\nusw\x85;5\x80 \xA7 3 \x86\n",
         {{u"A"_s, u"B"_s}, {u"usw…"_s, u"5€ § 3 †"_s}}},
        {"Windows-1252 with more umlauts than Mac Roman letters",
         "A\nGr\xF6\xDF"
         "e Ka\x9Aparov\n",
         {{u"A"_s}, {u"Größe Kašparov"_s}}},
        {"UTF-16 LE with byte-order mark",
         Utf16(u"A;B\r\n"_s + umlauts + u";\U0001F527\r\n"_s, true),
         {{u"A"_s, u"B"_s}, {umlauts, u"\U0001F527"_s}}},
        {"UTF-16 LE keeps a U+FEFF after its byte-order mark",
         Utf16(u"\uFEFFA;B\n\uFEFF;x"_s, true),
         {{u"\uFEFFA"_s, u"B"_s}, {u"\uFEFF"_s, u"x"_s}}},
        {"UTF-16 keeps a pair after a lone high surrogate",
         Utf16(u"A;B\n\xD83D\U0001F527;x\n"_s, true),
         {{u"A"_s, u"B"_s}, {u"?\U0001F527"_s, u"x"_s}}},
        {"UTF-16 BE with byte-order mark",
         Utf16(u"A\tB\n"_s + umlauts + u"\tx\n"_s, false),
         {{u"A"_s, u"B"_s}, {umlauts, u"x"_s}}},
        {"a sep= line after a byte-order mark", "\xEF\xBB\xBFsep=\t\nA;B\tC\n", {{u"A;B"_s, u"C"_s}}},
        {"a Ctrl-Z at the very end is dropped", "A;B\r\n1;2\r\n\x1A", {{u"A"_s, u"B"_s}, {u"1"_s, u"2"_s}}},
        {"control characters that a cell holds are text, a Ctrl-Z inside too",
         "A;B\r\n\bKupferrohr hart\b;\"\x1B[0m\x01\x1A\x1F\"\r\n\xC4rger;\x07\r\n",
         {{u"A"_s, u"B"_s},
          {u"\bKupferrohr hart\b"_s, u"\u001B[0m\u0001\u001A\u001F"_s},
          {u"Ärger"_s, u"\u0007"_s}}},
        {"a text whose every line keeps a phrase together with backspaces is text",
         "A;B\n" + QByteArray("\bKupferrohr hart, 5 m\b;1\n").repeated(40),
         Grid{{u"A"_s, u"B"_s}} + Grid(40, {u"\bKupferrohr hart, 5 m\b"_s, u"1"_s})},
    };
    // Small chunks cut records, quotes, CR LF pairs and UTF-16 pairs at every place.
    for (const Case& c : cases) {
        // 1 << 20 bytes take any of these lists in one piece. With UTF-16, a cut after 8 bytes
        // falls between two units and a cut after 9 goes through the middle of one, so both kinds
        // of boundary are met.
        for (const int chunk : {1 << 20, 8, 9}) {
            QTest::addRow("%s, read %d bytes at a time", c.name, chunk) << c.bytes << c.cells << chunk;
        }
    }
}

void TestCsvCellSource::dialects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Grid, cells);
    QFETCH(int, chunk);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, u"liste.csv"_s, bytes);
    zz::CsvLimits limits;
    limits.chunkBytes = std::size_t(chunk);
    zz::CsvCellSource source(limits);
    source.open(path);
    // The expected grid gets one row more than the table lists, matching the extra row of
    // ReadGrid(). For the empty file that means row 0 alone is read and must be empty.
    Grid expected = cells;
    expected.append(QStringList()); // the row after the last is empty
    QCOMPARE(ReadGrid(source, int(cells.size())), expected);
}

void TestCsvCellSource::separatorFromTheData_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("separator");

    QTest::newRow("decimal commas in a semicolon list below a title and a date row")
        << QByteArray("Preisliste Sanit\xE4r, Armaturen\r\nStand: 01.12.2026\r\nNr;Text;Preis\r\n"
                      "1;Schraube, verzinkt;1,50\r\n2;Mutter;0,20\r\n")
        << u";"_s;
    // The quoted fields hold four semicolons, but outside the quotes there is none, and each line
    // has two commas there.
    QTest::newRow("semicolons inside quoted fields of a comma list")
        << QByteArray("Nr,Text,Preis\n1,\"a;b;c;d\",1.5\n2,\"e;f\",2\n") << u","_s;
    QTest::newRow("tabs with commas in the text") << QByteArray("Nr\tText\n1\ta, b, c\n2\td, e\n") << u"\t"_s;
    // No candidate occurs in this list, so the result is the reader's default.
    QTest::newRow("a single column gives the semicolon") << QByteArray("Nr\n1\n2\n") << u";"_s;
    // The second line has one semicolon and one bar; only the sep= line decides between them.
    QTest::newRow("sep= line with a bar") << QByteArray("sep=|\nA;B|C\n") << u"|"_s;
}

void TestCsvCellSource::separatorFromTheData()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, separator);
    QTemporaryDir dir;
    zz::CsvCellSource source;
    source.open(WriteFile(dir, u"liste.csv"_s, bytes));
    // The separator is a single byte, so it is widened to a QString to compare with the table and
    // to be readable when the test fails.
    QCOMPARE(QString(QChar::fromLatin1(source.dialect().separator)), separator);
}

void TestCsvCellSource::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Tells whether open() itself must throw or whether the damage comes up only when the rows are
    // read. The message carries $FILE because the path is known only once damaged() has made its
    // folder.
    QTest::addColumn<bool>("atOpen");
    QTest::addColumn<QString>("message");

    QTest::newRow("a quote never closed names the line it opens on")
        << QByteArray("A;B\n1;2\n3;\"Rohr\n4;5\n") << false
        << u"Die Textdatei $FILE ist beschädigt: Das Anführungszeichen in Zeile 3 wird nie geschlossen."_s;
    QTest::newRow("a NUL byte in a later line is no text")
        << QByteArray("A;B\n1;2\n\"x\ny\";a\0b\n", 18) << false
        << u"Die Datei $FILE ist keine Textdatei: Zeile 4 enthält das Steuerzeichen 00 hex."_s;
    QTest::newRow("a zip archive named .csv fails the open")
        << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) << true
        << u"Die Datei $FILE ist keine Textdatei: Zeile 1 enthält das Steuerzeichen 00 hex."_s;
    QTest::newRow("UTF-16 without byte-order mark is no text")
        << QByteArray("A\0;\0B\0", 6) << true
        << u"Die Datei $FILE ist keine Textdatei: Zeile 1 enthält das Steuerzeichen 00 hex."_s;
    QTest::newRow("a NUL character in UTF-16 is no text")
        << Utf16(u"A;B\r\n1;x\u0000y\r\n"_s, false) << false
        << u"Die Datei $FILE ist keine Textdatei: Zeile 2 enthält das Steuerzeichen 00 hex."_s;
    // Each added line has 9 bytes, one of them a control character: 4 + 40 * 9 = 364 bytes with 40
    // controls, about 11 percent. Line feeds are not counted. The backspace list in
    // dialects_data() has 80 in 1004 bytes, about 8 percent, and must still be read as text, so
    // the two rows hold the limit from both sides.
    QByteArray controls = "A;B\n";
    for (int i = 0; i < 40; ++i)
        controls.append("x\x01yz;abc\n");
    QTest::newRow("one byte in nine a control character, without NUL, is no text")
        << controls << true
        << u"Die Datei $FILE ist keine Textdatei: 40 der ersten 364 Bytes sind Steuerzeichen."_s;
    // Five bytes: the mark, 41 00 for "A", and 42 without its second half. The literal is split
    // because "A" after \xFE would count as another hex digit.
    QTest::newRow("UTF-16 ending in half a character")
        << QByteArray("\xFF\xFE"
                      "A\0B",
                      5)
        << true
        << u"Die Textdatei $FILE kann nicht gelesen werden: Die UTF-16-Daten enden mitten in einem Zeichen."_s;
    // The x's alone exceed 16 MiB by one byte, so the result doesn't hang on whether "1;" or the
    // line end is counted.
    QByteArray longLine = "A;B\n1;";
    longLine.append(QByteArray((16 << 20) + 1, 'x')).append("\n2;3\n");
    QTest::newRow("a line over 16 MiB")
        << longLine << false << u"Die Textdatei $FILE ist beschädigt: Zeile 2 ist länger als 16 MiB."_s;
    QByteArray longQuote = "A;B\n1;\"";
    longQuote.append(QByteArray((16 << 20) + 1, '\n'));
    QTest::newRow("a quote open over 16 MiB of line breaks")
        << longQuote << false << u"Die Textdatei $FILE ist beschädigt: Zeile 2 ist länger als 16 MiB."_s;
}

void TestCsvCellSource::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, atOpen);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, u"liste.csv"_s, bytes);
    // The reader prints paths with the separators of the system, so the expected text must do the
    // same.
    message.replace(u"$FILE"_s, QDir::toNativeSeparators(path));

    zz::CsvCellSource source;
    try {
        source.open(path);
        QVERIFY2(!atOpen, "the open should have failed");
    } catch (const zz::Error& e) {
        // An exception from open() is right only for rows marked atOpen; otherwise its message is
        // shown as the reason of the failure. Such a row ends here, as there is nothing left to
        // read.
        QVERIFY2(atOpen, qPrintable(e.message()));
        QCOMPARE(e.message(), message);
        return;
    }
    // Every list that opens begins with an intact "A;B" record, which must be readable although
    // damage follows.
    QCOMPARE(source.readCell(0, 0), u"A"_s);
    try {
        // Rows before the damage are read without complaint, and the first damaged one leaves the
        // loop by its exception. In these lists the damage sits in row 1 or 2, so going up to row
        // 9 is ample.
        for (int row = 1; row < 10; ++row)
            source.readCell(0, row);
        QFAIL("the damage was not reported");
    } catch (const zz::WorkbookDamaged& e) {
        QCOMPARE(e.message(), message);
    }
}

void TestCsvCellSource::damageStaysUntilClosed()
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, u"liste.csv"_s, "A;B\n1;\"offen\n");
    zz::CsvCellSource source;
    source.open(path);
    QVERIFY_THROWS_EXCEPTION(zz::WorkbookDamaged, source.readCell(0, 1));
    // Going back to the first row would read it again without fault; the damage still ends it.
    QVERIFY_THROWS_EXCEPTION(zz::WorkbookDamaged, source.readCell(0, 0));
    // Closing clears the remembered damage. The same file opened again gives its first row,
    // although its second is as broken as before.
    source.close();
    source.open(path);
    QCOMPARE(source.readCell(1, 0), u"B"_s);
}

void TestCsvCellSource::damageFarAheadReachesTheReaderInTurn()
{
    // Records are read ahead in batches; damage found there waits until the reader gets to it.
    QTemporaryDir dir;
    QByteArray bytes = "Nr;Text\n";
    for (int i = 1; i < 3000; ++i)
        bytes += QByteArray::number(i) + ";Rohr " + QByteArray::number(i) + "\n";
    bytes += QByteArray("3000;a\0b\n4000;x\n", 15);
    const QString path = WriteFile(dir, u"liste.csv"_s, bytes);
    {
        // A reader that stops early never meets it, and closing does not wait for the rest.
        zz::CsvCellSource source;
        source.open(path);
        QCOMPARE(source.readCell(1, 10), u"Rohr 10"_s);
        source.close();
    }
    zz::CsvCellSource source;
    source.open(path);
    // All 2999 intact records must arrive before the damage does, in order and with their own
    // text, however far the reading has gone ahead.
    for (int row = 1; row < 3000; ++row)
        QCOMPARE(source.readCellView(1, row), u"Rohr %1"_s.arg(row));
    try {
        source.readCell(0, 3000);
        QFAIL("the damage was not reported");
    } catch (const zz::WorkbookDamaged& e) {
        QCOMPARE(e.message(),
                 u"Die Datei %1 ist keine Textdatei: Zeile 3001 enthält das Steuerzeichen 00 hex."_s.arg(
                     QDir::toNativeSeparators(path)));
    }
    // Row 5 was read without trouble a moment ago; once the damage has been reported, it is
    // refused too.
    QVERIFY_THROWS_EXCEPTION(zz::WorkbookDamaged, source.readCell(0, 5));
}

void TestCsvCellSource::missingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"fehlt.csv"_s);
    zz::CsvCellSource source;
    try {
        source.open(path);
        QFAIL("a missing file was opened");
    } catch (const zz::Error& e) {
        QCOMPARE(e.message(),
                 u"Die Textdatei %1 kann nicht gelesen werden: Die Datei ist nicht vorhanden."_s.arg(
                     QDir::toNativeSeparators(path)));
    }
    // A failed open leaves a source without a file, where reading gives empty cells. That differs
    // from damage, which goes on throwing until close().
    QCOMPARE(source.readCell(0, 0), QString());
}

void TestCsvCellSource::earlierRowReadAgain()
{
    QTemporaryDir dir;
    QByteArray bytes = "Nr;Text\n";
    for (int i = 1; i <= 5000; ++i)
        bytes += QByteArray::number(i) + ";\"Zeile\n" + QByteArray::number(i) + "\"\n";
    zz::CsvLimits limits;
    // The list is many times larger than 4096 bytes, so the jump back from row 4000 to row 2 goes
    // to text long since passed and not to something in the current chunk.
    limits.chunkBytes = 4096;
    zz::CsvCellSource source(limits);
    source.open(WriteFile(dir, u"liste.txt"_s, bytes));
    QCOMPARE(source.readCell(1, 4000), u"Zeile\n4000"_s);
    // The order of the reads is the test: far ahead, back near the start, forward to the last row,
    // past the end, then back once more. Sorting them would leave only a plain forward read.
    QCOMPARE(source.readCellView(0, 2), u"2"_s);
    QCOMPARE(source.readCell(1, 5000), u"Zeile\n5000"_s);
    QCOMPARE(source.readCell(0, 5001), QString());
    // The last row again, after the end was found.
    QCOMPARE(source.readCell(1, 5000), u"Zeile\n5000"_s);
    QCOMPARE(source.readCell(0, 5001), QString());
    QCOMPARE(source.readCell(0, 0), u"Nr"_s);
}

void TestCsvCellSource::readAheadOrInStep_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::newRow("read ahead") << false;
    QTest::newRow("no thread, in step") << true;
}

// With a reading thread or without one: the records of many batches in order, an earlier row
// again, and damage only after every record before it.
void TestCsvCellSource::readAheadOrInStep()
{
    QFETCH(bool, refuse);
    // Declared before the source and filled before open(), so the refusal is in force when reading
    // starts. Locals are destroyed in reverse order, so it also outlasts the source.
    std::optional<zz::RefuseHelperThreads> refused;
    if (refuse)
        refused.emplace();
    QTemporaryDir dir;
    QByteArray bytes = "Nr;Text\n";
    for (int i = 1; i < 3000; ++i)
        bytes += QByteArray::number(i) + ";Rohr " + QByteArray::number(i) + "\n";
    bytes += "3000;\"offen\n3001;x\n";
    const QString path = WriteFile(dir, u"liste.csv"_s, bytes);
    zz::CsvCellSource source;
    source.open(path);
    // Row 2999 is the last intact record. Reaching it must not bring up the damage right behind
    // it, and the jump back to row 7 must then still work.
    QCOMPARE(source.readCell(1, 2999), u"Rohr 2999"_s);
    QCOMPARE(source.readCellView(1, 7), u"Rohr 7"_s);
    for (int row = 8; row < 3000; ++row)
        QCOMPARE(source.readCellView(1, row), u"Rohr %1"_s.arg(row));
    try {
        source.readCell(0, 3000);
        QFAIL("the damage was not reported");
    } catch (const zz::WorkbookDamaged& e) {
        QCOMPARE(e.message(),
                 u"Die Textdatei %1 ist beschädigt: Das Anführungszeichen in Zeile 3001 wird nie "
                 u"geschlossen."_s.arg(QDir::toNativeSeparators(path)));
    }
}

void TestCsvCellSource::suffixes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("text");
    QTest::newRow("csv") << u"/a/Liste.csv"_s << true;
    QTest::newRow("TSV in capitals") << u"/a/Liste.TSV"_s << true;
    QTest::newRow("txt") << u"/a/Liste.txt"_s << true;
    QTest::newRow("a workbook") << u"/a/Liste.xlsx"_s << false;
    // Only the file name may decide; the ".csv" in the folder name must not make a workbook count
    // as text.
    QTest::newRow("csv only in the folder name") << u"/a.csv/Liste.xlsx"_s << false;
}

void TestCsvCellSource::suffixes()
{
    QFETCH(QString, path);
    QFETCH(bool, text);
    QCOMPARE(zz::CsvCellSource::HandlesPath(path), text);
}

void TestCsvCellSource::cellsTool()
{
    QTemporaryDir dir;
    // Row 3 is blank and row 4 begins with an empty field, so the tool must print no line for
    // either and go on with B4. The tab and line break inside the quoted cell come out as \t and
    // \r\n, keeping one cell to one line of output.
    const QString path = WriteFile(dir, u"liste.tsv"_s, "Nr\tText\n\"1\"\t\"a\tb\r\nc\"\n\n\tx\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"de_DE.UTF-8"_s);
    Run run = Start(QStringLiteral(ZZ_CELLS_EXE), {path}, environment);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, u"A1\tNr\nB1\tText\nA2\t1\nB2\ta\\tb\\r\\nc\nB4\tx\n"_s);

    const QString bad = WriteFile(dir, u"kaputt.csv"_s, "A;B\n\"offen\n");
    run = Start(QStringLiteral(ZZ_CELLS_EXE), {bad, u"--source"_s, u"automation"_s}, environment);
    QCOMPARE(run.status, 1);
    // The row before the damage is already printed when the run fails, so output and error text
    // both have to be checked.
    QCOMPARE(run.out, u"A1\tA\nB1\tB\n"_s);
    QCOMPARE(
        run.err,
        u"Die Textdatei %1 ist beschädigt: Das Anführungszeichen in Zeile 2 wird nie geschlossen.\n"_s.arg(
            QDir::toNativeSeparators(bad)));
}

void TestCsvCellSource::batchModeGivesTheWorkbooksFileSet_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // Every golden case converting a workbook has its CSV form here, named after the workbook
    // (full.xlsx: full.csv): as Windows-1252 with semicolons, the texts that the workbook's cells
    // show, control characters such as backspaces included. The same list as UTF-16 with tabs
    // converts alike. No field holds a semicolon.
    for (const QString& folder : QDir(GoldenDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList workbooks =
            QDir(GoldenDir + folder).entryList({u"*.xlsx"_s, u"*.xlsm"_s}, QDir::Files);
        if (workbooks.isEmpty())
            continue; // a text file already, or a workbook of another kind
        const QString base = QFileInfo(workbooks.first()).completeBaseName();
        const QString form = DataDir + base + u".csv"_s;
        // A golden case added without its CSV form fails here, instead of silently leaving the
        // table one case shorter.
        QVERIFY2(QFileInfo::exists(form),
                 qPrintable(u"the golden case "_s + folder + u" has no CSV form "_s + form));
        const QByteArray csv = ReadAll(form);
        // Decoded first, then re-encoded, so both forms carry the same characters. Replacing every
        // semicolon is right only while no field holds one.
        const QByteArray utf16 = Utf16(zz::FromCp1252(csv).replace(u';', u'\t'), true);
        QTest::addRow("%s, Windows-1252 with semicolons", qPrintable(folder))
            << folder << base + u".csv"_s << csv;
        QTest::addRow("%s, UTF-16 with tabs named .txt", qPrintable(folder))
            << folder << base + u".txt"_s << utf16;
        // As Excel for Mac saves "CSV (Macintosh)": Mac Roman, records ending in CR. A list with
        // a character that Mac Roman has not (full.csv's "½") has no such form.
        if (const auto mac = MacRoman(zz::FromCp1252(csv).replace(u"\r\n"_s, u"\r"_s))) {
            QTest::addRow("%s, Mac Roman with CR line ends", qPrintable(folder))
                << folder << base + u".csv"_s << *mac;
        }
    }
}

void TestCsvCellSource::batchModeGivesTheWorkbooksFileSet()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, name, bytes);
    const QString home = dir.filePath(u"home"_s);
    QVERIFY(QDir().mkpath(home + u"/cfg/ZUV"_s));
    // QFile::copy() doesn't create folders, so the path is made first. Each run gets the settings
    // of its golden case in a home of its own.
    QVERIFY(QFile::copy(GoldenDir + folder + u"/Zurezere.conf"_s, home + u"/cfg/ZUV/Zurezere.conf"_s));

    QProcessEnvironment environment = zz::test::BatchEnvironment(home);
    if (QFileInfo::exists(GoldenDir + folder + u"/locale"_s)) {
        // Trimmed because a line end in the file would otherwise become part of the locale name.
        const QString locale = QString::fromUtf8(ReadAll(GoldenDir + folder + u"/locale"_s).trimmed());
        environment.insert(u"LC_ALL"_s, locale);
        environment.insert(u"LANG"_s, locale);
    }
    const Run run = Start(QStringLiteral(ZZ_ZUREZERE_EXE),
                          {u"InFile="_s + path, u"OutDir="_s + dir.filePath(u"out"_s)}, environment);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    // The files the workbook gives, in the order the archive holds them.
    const QStringList expected = QDir(GoldenDir + folder + u"/expected"_s).entryList(QDir::Files);
    // Takes the fixed order of the archive and keeps just the files this case expects, since the
    // sorted directory listing would put ZUREZERE.001 before ZUREZERE.RAB.
    QStringList dataFiles;
    for (const QString& file : {u"ZUREZERE.RAB"_s, u"DATPREIS.001"_s, u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s}) {
        if (expected.contains(file))
            dataFiles.append(file);
    }
    // Only the output is masked; the golden files already hold DDMMYY. An output that was not
    // written reads as "<missing>" and shows as a difference.
    for (const QString& file : expected)
        QCOMPARE(MaskDate(ReadAll(dir.filePath(u"out/"_s + file))),
                 ReadAll(GoldenDir + folder + u"/expected/"_s + file));
    // The archive is named after the whole input name with its suffix: full.csv gives
    // ZUREZERE_full.csv.zip.
    const QString archive = u"ZUREZERE_"_s + name + u".zip"_s;
    QStringList written = expected + QStringList{archive};
    written.sort();
    // Comparing the complete listing also catches files that should not be there. The archive was
    // added at the end, hence the sort before.
    QCOMPARE(QDir(dir.filePath(u"out"_s)).entryList(QDir::Files, QDir::Name), written);
    const auto entries = zz::test::ZipEntries(dir.filePath(u"out/"_s + archive));
    QCOMPARE(entries.size(), dataFiles.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].first, dataFiles[i]);
        // Compared with the file just written, not with the golden one: both come from the same
        // run, so the date agrees and needs no mask.
        QCOMPARE(entries[i].second, ReadAll(dir.filePath(u"out/"_s + dataFiles[i])));
    }
}

// A damaged list ends the run with the reader's message, and nothing is written.
void TestCsvCellSource::batchModeReportsDamagedText()
{
    QTemporaryDir dir;
    QByteArray bytes = ReadAll(DataDir + u"full.csv"_s);
    bytes.append("C-300;\"offen;X\r\n");
    const QString path = WriteFile(dir, u"full.csv"_s, bytes);
    const QString home = dir.filePath(u"home"_s);
    const Run run = Start(QStringLiteral(ZZ_ZUREZERE_EXE), {path}, zz::test::BatchEnvironment(home));
    QCOMPARE(run.status, 3);
    QVERIFY2(
        run.err.contains(
            u"Die Textdatei %1 ist beschädigt: Das Anführungszeichen in Zeile 5 wird nie geschlossen."_s.arg(
                QDir::toNativeSeparators(path))),
        qPrintable(run.err));
    // No OutDir is passed in this run, so the place checked is the folder beside the input that
    // bears its name.
    QVERIFY(!QFileInfo::exists(path + u".zurezere/ZUREZERE.001"_s));
}

void TestCsvCellSource::decodeUtf8_data()
{
    QTest::addColumn<QByteArray>("field");
    // Lengths and positions are laid around a block of 16 bytes. With 15 ASCII bytes in front, the
    // two bytes of "ä" lie at offsets 15 and 16, on both sides of the block boundary; with 16 they
    // open the next block.
    const QByteArray ascii16 = "0123456789abcdef";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ASCII, 15 bytes") << ascii16.left(15);
    QTest::newRow("ASCII, 16 bytes") << ascii16;
    QTest::newRow("ASCII, 17 bytes") << ascii16 + "g";
    QTest::newRow("ASCII, 33 bytes") << ascii16 + ascii16 + "g";
    QTest::newRow("umlaut first") << QByteArray("\xC3\xA4") + ascii16;
    QTest::newRow("umlaut at byte 15") << ascii16.left(15) + "\xC3\xA4" + ascii16;
    QTest::newRow("umlaut at byte 16") << ascii16 + "\xC3\xA4x";
    QTest::newRow("umlaut at byte 17") << ascii16 + "x\xC3\xA4";
    QTest::newRow("outside the BMP after ASCII") << ascii16 + "\xF0\x9F\x98\x80!";
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF") + "a";
    QTest::newRow("byte-order mark after ASCII") << QByteArray("a\xEF\xBB\xBF") + "b";
    // From here on the bytes are malformed. The table gives no expected text, because decodeUtf8()
    // takes it from Qt's decoder, including how many replacement characters appear.
    QTest::newRow("cut off sequence at the end") << ascii16 + "\xC3";
    QTest::newRow("stray continuation bytes") << QByteArray("ab\x80\xBF") + ascii16;
    QTest::newRow("byte never in UTF-8") << ascii16 + "\xFF" + ascii16;
    QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF");
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80");
}

void TestCsvCellSource::decodeUtf8()
{
    // Widening the ASCII bytes first gives what the decoder alone gives for the whole field.
    QFETCH(QByteArray, field);
    // Stateless makes a sequence cut off at the end an error at once instead of being held for a
    // next call. ConvertInitialBom keeps a leading byte-order mark as U+FEFF, which the decoder
    // would otherwise drop.
    QStringDecoder whole(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString expected = whole(field);
    // Starts with text in it to show that Decode() appends and leaves what is already there.
    QString out = u"before"_s;
    zz::CsvTextFile::Decode(zz::CsvEncoding::Utf8, field.constData(), std::size_t(field.size()), out);
    QCOMPARE(out, u"before"_s + expected);
}

// A QCoreApplication is enough for these cases, so they also run without a display. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCsvCellSource)
#include "TestCsvCellSource.moc"

/*
 * Checks mapping files, the INI files that tell which heading belongs to which article field, in
 * which row the headings stand and which fixed values apply. The first tests read prepared files
 * and make sure that an unusable one is refused with its cause. The later ones save a mapping and
 * run heading matching on the result, because a saved file is of use only if it leads back to the
 * same columns. Since a file stores headings and not column numbers, UnreachableColumns finds the
 * assignments that would not survive this, and SaveMappingFile then throws without writing.
 */
#include "import/ColumnMapping.h"
#include "import/FieldCatalogue.h"
#include "import/IniFile.h"
#include "import/MappingFile.h"
#include "ImportTestSupport.h"
#include "support/Text.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

using test::ReadFile;
using test::WriteFile;

// The path is fixed when the tests are compiled, so they can be started from any working
// directory. The slash at the end lets file names be appended directly.
const QString DataDir = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/import/data/");

// "i=heading" for every [Mapping] heading the file holds, in field order.
QStringList HeadingEntries(const MappingFile& file)
{
    // Tests whether the optional is set, not whether its text is empty: a key with an empty value
    // shows up as 7= and a missing key not at all.
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (file.headings[i])
            entries.append(QString::number(i) + u'=' + *file.headings[i]);
    }
    return entries;
}

// "field=column" entries of a column table; every other field 0.
SpaltenIndexTable Table(const QStringList& entries)
{
    // The number before the equals sign is used as an index unchecked, so entries must name fields
    // from 1 to ArtikelFeldAnzahl.
    SpaltenIndexTable table{};
    for (const QString& entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        table[entry.left(eq).toInt()] = entry.mid(eq + 1).toInt();
    }
    return table;
}

// The reverse of Table(). It lists fields in ascending order, so the rows must give their entries
// in that order to compare equal.
QStringList Entries(const SpaltenIndexTable& table)
{
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (table[i] != 0)
            entries.append(QString::number(i) + u'=' + QString::number(table[i]));
    }
    return entries;
}

// Builds a heading row without a workbook: ReadHeadingRow asks for cells through a function that
// serves them from the list. Columns count from 1 and list entries from 0, and cells right of the
// last text read as empty. The row number is ignored.
HeadingRow Headings(const QStringList& texts)
{
    // Takes the messages of ReadHeadingRow, which play no part in these tests.
    test::StringSink discard;
    return ReadHeadingRow(
        discard, [&](int, int column) { return column <= texts.size() ? texts[column - 1] : QString(); }, 1);
}

} // namespace

// The slots go from reading through refusal to saving. Each test that writes uses its own
// temporary folder, and the files in DataDir are only read.
class TestMappingFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readMappingFile_data();
    void readMappingFile();
    void encodings_data();
    void encodings();
    void unusableFile_data();
    void unusableFile();
    void pipeIsRefusedWithoutWaiting();
    void deviceNames_data();
    void deviceNames();
    void kopfdatenZeile_data();
    void kopfdatenZeile();
    void staticValues();
    void unreachableColumns_data();
    void unreachableColumns();
    void savedMappingFindsTheSameColumns_data();
    void savedMappingFindsTheSameColumns();
    void staticValuesOfTheRunKept();
    void unreachableMappingNotWritten();
    void readChoices();
};

void TestMappingFile::readMappingFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("headings"); // the [Mapping] headings it holds
    QTest::addColumn<int>("headingRow");

    // 7= is expected as an entry of its own, because an empty heading in the file differs from a
    // key that is not there.
    QTest::newRow("keys trimmed, empty value, quotes, comment, unknown key")
        << DataDir + u"mapping-supplier.txt"_s
        << QStringList{u"1=Art.Nr."_s, u"2=Kurzbezeichnung"_s, u"7="_s, u"11=EAN-Code"_s} << 1;
    QTest::newRow("section name in lower case")
        << DataDir + u"mapping-group-only.txt"_s << QStringList{u"4=Gruppe"_s} << 1;
    QTest::newRow("CR-only line ends")
        << DataDir + u"mapping-cr-only.txt"_s << QStringList{u"2=Name"_s, u"5=Produktgruppe"_s} << 1;
    QTest::newRow("UTF-8 byte-order mark")
        << DataDir + u"mapping-utf8-bom.txt"_s << QStringList{u"2=Bezeichnung Kurz"_s} << 1;
}

void TestMappingFile::readMappingFile()
{
    QFETCH(QString, file);
    QFETCH(QStringList, headings);
    QFETCH(int, headingRow);

    const MappingFile read = ReadMappingFile(file);
    QCOMPARE(read.path, file);
    QCOMPARE(HeadingEntries(read), headings);
    QCOMPARE(read.headingRow, headingRow);
    // The expected headings are the catalogue names with the file's headings in their place.
    const FieldTexts expected = read.expectedHeadings();
    // value_or replaces only headings that are absent. One that is present but empty stays empty,
    // so the field does not fall back to its catalogue name.
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        QCOMPARE(expected[i], read.headings[i].value_or(ArtikelFeldName(i)));
}

void TestMappingFile::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The characters are chosen to expose a wrong decoder: ö, ß and the euro sign have different
    // bytes in each of the encodings tested.
    const QString text = u"[Static]\r\nWarengruppenBezeichnung=Größe €\r\n[Mapping]\r\n2=Maß\r\n"_s;
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // The flag is needed because the encoder writes no byte-order mark by default. It goes out
    // with the first text encoded, so each byte order has an encoder of its own.
    QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 little endian with byte-order mark") << QByteArray(le(text));
    QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 big endian with byte-order mark") << QByteArray(be(text));
    // The bytes F6 DF are not valid UTF-8, which leads to the Windows-1252 reading. The literal is
    // split so that the letter e is not taken as a further digit of the hex escape.
    QTest::newRow("Windows-1252") << QByteArray("[Static]\r\nWarengruppenBezeichnung=Gr\xF6\xDF"
                                                "e \x80\r\n[Mapping]\r\n2=Ma\xDF\r\n");
}

void TestMappingFile::encodings()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    WriteFile(path, bytes);
    const MappingFile file = ReadMappingFile(path);
    // Comparing with a filled optional checks two things at once: that the key was found and that
    // its text was decoded correctly.
    QCOMPARE(file.statics.WarengruppenBezeichnung, std::optional<QString>(u"Größe €"_s));
    QCOMPARE(HeadingEntries(file), QStringList{u"2=Maß"_s});
}

void TestMappingFile::unusableFile_data()
{
    QTest::addColumn<QString>("name"); // in a temporary folder; "" is the folder itself
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("cause");

    const QString noText = u"Sie ist keine Textdatei: Sie enthält ein NUL-Byte"_s;
    // No byte-order mark is written here. Each ASCII character then brings a zero byte, and the
    // file is refused for it instead of being guessed to be UTF-16.
    QStringEncoder le(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 without byte-order mark")
        << u"utf16.txt"_s << QByteArray(le(u"[Static]\r\nFaktorLP100=119\r\n"_s)) << noText;
    // The NUL is appended as a single character, since it would end the string inside a literal.
    // If the reader cut the text there, the divisor would silently become 1 instead of 119.
    QTest::newRow("one NUL byte") << u"nulbyte.txt"_s
                                  << QByteArray("[Static]\r\nFaktorLP100=1") + '\0' + "19\r\n"
                                  << noText;
    // 4 << 20 is 4194304, exactly 4 MiB, and the 27 bytes in front push the file over the limit.
    QTest::newRow("over 4 MiB") << u"big.txt"_s
                                << QByteArray("[Static]\r\nFaktorLP100=119\r\n") + QByteArray(4 << 20, ';')
                                << u"Sie ist größer als 4 MiB"_s;
    // Zero bytes are normal in UTF-16, so the check for NUL bytes does not fit here. After the
    // mark FF FE comes the character 0000 and then a bracket, and the decoded NUL character is
    // what gets the file refused.
    QTest::newRow("UTF-16 with a byte-order mark and a NUL character")
        << u"nul16.txt"_s << QByteArray("\xFF\xFE\x00\x00[\x00", 6)
        << u"Sie ist kein gültiger UTF-16-Text."_s;
    QTest::newRow("a folder") << QString() << QByteArray() << u"Das ist ein Ordner, keine Datei."_s;
    QTest::newRow("no such file") << u"fehlt.txt"_s << QByteArray() << u"Die Datei gibt es nicht."_s;
    QTest::newRow("no leave to read")
        << u"gesperrt.txt"_s << QByteArray("[Static]\r\n") << u"Sie lässt sich nicht öffnen"_s;
}

void TestMappingFile::unusableFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cause);

    QTemporaryDir dir;
    const QString path = name.isEmpty() ? dir.path() : dir.filePath(name);
    // For the folder and the missing file there are no bytes, so nothing is written and the path
    // stays as the row needs it.
    if (!bytes.isEmpty())
        WriteFile(path, bytes);
    if (name == u"gesperrt.txt"_s) {
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        // Tries the open itself instead of asking for the user, which covers root as well as
        // systems where this permission does not prevent reading.
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("running as a user who reads every file");
    }
    // QFAIL leaves the function when nothing was thrown, so the checks further down run only after
    // the expected refusal.
    try {
        ReadMappingFile(path);
        QFAIL("no error");
    } catch (const MappingFileError& error) {
        const QString message = error.message();
        QVERIFY2(message.startsWith(u"Die Mapping-Datei "_s + QDir::toNativeSeparators(path) +
                                    u" kann nicht verwendet werden: "_s),
                 qPrintable(message));
        QVERIFY2(message.contains(cause), qPrintable(message));
    }
    // The dialog's reading says the same instead of throwing.
    const MappingFileChoices choices = ReadMappingFileChoices(path);
    QVERIFY(choices.error.contains(cause));
    // After an error the dialog still gets usable headings: the standard ones, not a half-read
    // set.
    QCOMPARE(choices.expected, StandardHeadings());
}

void TestMappingFile::pipeIsRefusedWithoutWaiting()
{
    // Opening a pipe for reading would wait for a writer that never comes.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    ZZ_MAKE_PIPE(path);
    // The macro checks only the type of the exception. The second call below is there to look at
    // the message and would pass silently if nothing were thrown, so both are needed.
    QVERIFY_THROWS_EXCEPTION(MappingFileError, ReadMappingFile(path));
    try {
        ReadMappingFile(path);
    } catch (const MappingFileError& error) {
        QVERIFY2(error.message().contains(u"keine gewöhnliche Datei"_s), qPrintable(error.message()));
    }
}

// Windows opens a device for a file of a reserved name in any folder (NUL reads as empty, CON
// waits for the console): such a mapping file is refused unopened. Elsewhere it is a plain file.
void TestMappingFile::deviceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::newRow("NUL") << u"NUL"_s << u"NUL"_s;
    QTest::newRow("con.txt") << u"con.txt"_s << u"CON"_s;
    // Only the part before the first dot counts, without its trailing blank and regardless of
    // case, which turns "Aux .ini" into AUX. In the same way COM1.xlsx.txt is reduced to COM1.
    QTest::newRow("Aux .ini") << u"Aux .ini"_s << u"AUX"_s;
    QTest::newRow("COM1.xlsx.txt") << u"COM1.xlsx.txt"_s << u"COM1"_s;
}

void TestMappingFile::deviceNames()
{
    QFETCH(QString, name);
    QFETCH(QString, device);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
#ifdef Q_OS_WIN
    const QString cause = u"Das ist ein Gerät (%1), keine Datei."_s.arg(device);
    try {
        ReadMappingFile(path);
        QFAIL("read");
    } catch (const MappingFileError& error) {
        QCOMPARE(error.message(), u"Die Mapping-Datei %1 kann nicht verwendet werden: %2"_s.arg(
                                      QDir::toNativeSeparators(path), cause));
    }
    QCOMPARE(ReadMappingFileChoices(path).error.contains(cause), true);
    // Writing must refuse the name as well; otherwise the text would go to the device and no file
    // would exist afterwards.
    QVERIFY_THROWS_EXCEPTION(zz::Error,
                             zz::WriteIniFile(path, {{u"Static"_s, {{u"FaktorLP100"_s, u"119"_s}}}}));
#else
    Q_UNUSED(device);
    // Here the name has no special meaning, so the file must be readable like any other.
    WriteFile(path, "[Mapping]\r\n2=Bezeichnung\r\n");
    QCOMPARE(HeadingEntries(ReadMappingFile(path)), QStringList{u"2=Bezeichnung"_s});
#endif
}

void TestMappingFile::kopfdatenZeile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("row"); // 0: the file is refused

    QTest::newRow("no key: row 1") << QByteArray("[Mapping]\r\n1=Nr\r\n") << 1;
    QTest::newRow("row 3") << QByteArray("[Mapping]\r\nKopfdatenZeile=3\r\n") << 3;
    QTest::newRow("section and key in any case, value trimmed")
        << QByteArray("[mapping]\nkopfdatenzeile =  12 \n") << 12;
    QTest::newRow("row 255 is the last one") << QByteArray("[Mapping]\nKopfdatenZeile=255\n") << 255;
    // The key counts only in [Mapping]. In another section it is neither used nor refused, and the
    // default row 1 applies.
    QTest::newRow("in [Static] it does not count") << QByteArray("[Static]\nKopfdatenZeile=3\n") << 1;
    // 255 and 256 enclose the upper limit, and the rows with 1 and 0 enclose the lower one. A
    // value outside is refused, not moved to the nearest allowed row.
    QTest::newRow("row 256 is refused") << QByteArray("[Mapping]\nKopfdatenZeile=256\n") << 0;
    QTest::newRow("row 0 is refused") << QByteArray("[Mapping]\nKopfdatenZeile=0\n") << 0;
    QTest::newRow("a negative row is refused") << QByteArray("[Mapping]\nKopfdatenZeile=-1\n") << 0;
    QTest::newRow("letters are refused") << QByteArray("[Mapping]\nKopfdatenZeile=abc\n") << 0;
    // A key without a value differs from a missing key: the missing one means row 1, the empty one
    // is an error.
    QTest::newRow("an empty value is refused") << QByteArray("[Mapping]\nKopfdatenZeile=\n") << 0;
    QTest::newRow("3.0 is no whole number") << QByteArray("[Mapping]\nKopfdatenZeile=3.0\n") << 0;
}

void TestMappingFile::kopfdatenZeile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, row);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    WriteFile(path, content);
    // Accepted rows end here; what follows expects an exception.
    if (row != 0) {
        QCOMPARE(ReadMappingFile(path).headingRow, row);
        return;
    }
    try {
        ReadMappingFile(path);
        QFAIL("no error");
    } catch (const MappingFileError& error) {
        // Rebuilds the value the message should quote: the text after the equals sign without
        // blanks and line end, for example 3.0, or nothing for the empty value. This works because
        // each refused content has a single equals sign.
        const QString value =
            TrimmedView(QString::fromLatin1(content.mid(content.indexOf('=') + 1))).toString();
        QCOMPARE(error.message(), u"Die Mapping-Datei %1 kann nicht verwendet werden: [Mapping] "
                                  u"KopfdatenZeile=„%2“: erlaubt ist eine ganze Zahl von 1 bis 255."_s.arg(
                                      QDir::toNativeSeparators(path), value));
    }
}

void TestMappingFile::staticValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    WriteFile(path, "[STATIC]\r\nhauptwarengruppe =  SAN \r\nFaktorLP100=250\r\nWaehrung=\r\n");
    const MappingFile file = ReadMappingFile(path);
    // Section and key are written in another case than the field name, and the blanks around SAN
    // must be gone.
    QCOMPARE(file.statics.Hauptwarengruppe, std::optional<QString>(u"SAN"_s));
    // An empty value in the file gives a filled optional with an empty text, whereas the two keys
    // that are not in the file leave theirs unset.
    QCOMPARE(file.statics.Waehrung, std::optional<QString>(QString()));
    QVERIFY(!file.statics.WarengruppenBezeichnung);
    QVERIFY(!file.statics.Mengeneinheit);
    // The factor is the percentage divided by 100, so 250 gives 2.5.
    QCOMPARE(file.statics.faktor(), 2.5);
    // A divisor that is no whole percentage is refused, naming the key, the value and the range.
    WriteFile(path, "[Static]\r\nFaktorLP100=1,19\r\n");
    try {
        ReadMappingFile(path);
        QFAIL("no error");
    } catch (const MappingFileError& error) {
        QCOMPARE(
            error.message(),
            u"Die Mapping-Datei %1 kann nicht verwendet werden: [Static] FaktorLP100=„1,19“: "
            u"erlaubt ist eine ganze Zahl von 1 bis 2147483647 (Prozent; 100 lässt die "
            u"Listenpreise unverändert, 119 teilt sie durch 1,19)."_s.arg(QDir::toNativeSeparators(path)));
    }
    // No mapping file: no static values, and the divisor 1.
    QVERIFY(!MappingFile{}.statics.Hauptwarengruppe);
    QCOMPARE(MappingFile{}.statics.faktor(), 1.0);
    QCOMPARE(MappingFile{}.expectedHeadings(), StandardHeadings());
}

void TestMappingFile::unreachableColumns_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QStringList>("lines");

    // Columns 2 and 4 share the heading EAN. Reading a mapping finds the last of them, so field 11
    // can be saved with column 4 but not with column 2.
    const QStringList twoEan{u"Artikel-Nr."_s, u"EAN"_s, u"Bezeichnung"_s, u"EAN"_s};
    QTest::newRow("distinct headings are found again")
        << QStringList{u"Nr"_s, u"Name"_s, u"Gruppe"_s} << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s}
        << QStringList{};
    QTest::newRow("the last of two equal headings is found again")
        << twoEan << QStringList{u"1=1"_s, u"11=4"_s} << QStringList{};
    QTest::newRow("the first of two equal headings is not")
        << twoEan << QStringList{u"1=1"_s, u"11=2"_s}
        << QStringList{u"EAN: Spalte B, gefunden würde die Spalte D"_s};
    // Both headings reduce to the same key, so column B hides column A just as an identical text
    // would.
    QTest::newRow("two headings that differ only in punctuation share their key")
        << QStringList{u"Preis (EUR)"_s, u"Preis EUR"_s} << QStringList{u"6=1"_s}
        << QStringList{u"Listenpreis: Spalte A, gefunden würde die Spalte B"_s};
    // Fields without a column produce no message here: a saved empty heading would find an empty
    // column to the right of Name, which does no harm.
    QTest::newRow("no column, and empty headings only right of the last heading")
        << QStringList{u"Nr"_s, QString(), u"Name"_s} << QStringList{u"1=1"_s} << QStringList{};

    // Headings up to column 54 leave no empty column to the right of them, so the only one without
    // a heading is the gap made below.
    QStringList full(54, u"Spalte"_s);
    for (int c = 0; c < 54; ++c)
        full[c] += QString::number(c + 1);
    // Index 9 is the tenth column, J. A field saved without a heading would now find this column
    // and read its cells, which is why each field from 2 on is reported.
    full[9].clear();
    QTest::newRow("no column where a column without heading stands between headings")
        << full << QStringList{u"1=1"_s} << [] {
               QStringList lines;
               for (int i = 2; i <= ArtikelFeldAnzahl; ++i)
                   lines.append(ArtikelFeldName(i) +
                                u": keine Spalte, gefunden würde die Spalte J ohne Überschrift"_s);
               return lines;
           }();
}

void TestMappingFile::unreachableColumns()
{
    QFETCH(QStringList, headings);
    QFETCH(QStringList, table);
    QFETCH(QStringList, lines);
    // The messages are compared as a list, so their number and their order by field matter too.
    QCOMPARE(UnreachableColumns(Headings(headings), Table(table)), lines);
}

void TestMappingFile::savedMappingFindsTheSameColumns_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<int>("headingRow");
    QTest::addColumn<QStringList>("table");

    // Fields 6 and 7 share column 3, which must survive saving just as a column used once does.
    QTest::newRow("headings as the workbook writes them, in row 3")
        << QStringList{u"Art.-Nr."_s, u"Kurztext 1"_s, u"Rate (USD)"_s, u"Gruppe"_s} << 3
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=4"_s, u"6=3"_s, u"7=3"_s};
    // A value with a line break cannot be written to an INI file, so saving has to put the heading
    // on one line. The column is still found because the key comes out the same.
    QTest::newRow("a heading with line breaks and tabs goes on one line")
        << QStringList{u"Artikel\r\nNummer"_s, u"\tName"_s, u"Gruppe"_s} << 1
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s};
    // These characters have a meaning in INI files: quotes are removed, a semicolon starts a
    // comment, a bracket starts a section. Row 255 is the largest one allowed.
    QTest::newRow("headings in quotes, with semicolons, equals signs or a leading bracket")
        << QStringList{u"\"Nr\""_s, u";Name"_s, u"Gruppe=WG"_s, u"[Preis]"_s} << 255
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s, u"6=4"_s};
    // Leaving out fields 3 and 11 would not be enough: on reading, their catalogue names would
    // find columns 4 and 5. They have to be saved with an empty heading.
    QTest::newRow("fields without a column stay without one, even where a heading is the catalogue name")
        << QStringList{u"Nr"_s, u"Name"_s, u"Gruppe"_s, u"Bezeichnung2"_s, u"EAN"_s} << 2
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s};
    // EAN and E.A.N. have the same key. Field 11 uses column 5, the later one, and so the mapping
    // can be saved.
    QTest::newRow("the later of two equal headings")
        << QStringList{u"Nr"_s, u"EAN"_s, u"Name"_s, u"Gruppe"_s, u"E.A.N."_s} << 1
        << QStringList{u"1=1"_s, u"2=3"_s, u"5=4"_s, u"11=5"_s};
}

void TestMappingFile::savedMappingFindsTheSameColumns()
{
    QFETCH(QStringList, headings);
    QFETCH(int, headingRow);
    QFETCH(QStringList, table);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    SaveMappingFile(path, Headings(headings), headingRow, Table(table), QString());

    const MappingFile saved = ReadMappingFile(path);
    QCOMPARE(saved.headingRow, headingRow);
    // Only the fields with a column are written, and those whose catalogue name would find one.
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        // Works out whether the catalogue name of the field would find a heading. Both texts go
        // through Headings() as rows of one cell, so that their keys are compared and not their
        // spelling.
        bool found = false;
        for (const QString& heading : headings)
            found =
                found || Headings({heading}).keys.value(0) == Headings({ArtikelFeldName(i)}).keys.value(0);
        // A field is written if it has a column or if its name would find one by mistake. With EAN
        // as a heading but no column for field 11, the key must be in the file with no text.
        QCOMPARE(saved.headings[i].has_value(), Table(table)[i] != 0 || found);
    }
    test::StringSink errors;
    test::MappingDialogReporter reporter; // a dialog would cancel
    HeaderMatch match;
    // Row and expected headings come from the file read back, not from the test data, so an error
    // in saving shows up in the match.
    match.headingRow = saved.headingRow;
    match.expected = saved.expectedHeadings();
    const bool complete = MapHeaderRow(
        errors,
        [&](int row, int column) {
            // Cells have a text only in the row the headings were saved for; a wrong row number
            // would find nothing.
            return row == headingRow && column <= headings.size() ? headings[column - 1] : QString();
        },
        match, reporter);
    QCOMPARE(reporter.dialogCalls, 0);
    QVERIFY(complete);
    // A field without a column whose catalogue name is a heading is saved with an empty heading,
    // which heading matching gives the last column without heading: one right of every heading,
    // whose cells are empty.
    SpaltenIndexTable found = match.table;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        // Such a column lies beyond the last heading and stands for no column at all. Setting it
        // to 0 makes the result comparable with the table that was saved.
        if (found[i] > headings.size())
            found[i] = 0;
    }
    QCOMPARE(Entries(found), table);
}

void TestMappingFile::staticValuesOfTheRunKept()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"alt.txt"_s);
    // The source has a comment, an unknown key, keys in odd case and mapping entries of its own,
    // to show which of these get into the new file.
    WriteFile(source, "; vom Lieferanten\r\n[static]\r\nfaktorlp100 = 119\r\nHauptwarengruppe= SAN \r\n"
                      "Unbekannt=1\r\n[Mapping]\r\nKopfdatenZeile=9\r\n1=Alt\r\n");
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    // The static values come from the source, while headings and row come from the arguments.
    // KopfdatenZeile=9 and 1=Alt must therefore give way to 2 and Nr.
    SaveMappingFile(path, Headings({u"Nr"_s, u"Name"_s, u"Gruppe"_s}), 2,
                    Table({u"1=1"_s, u"2=2"_s, u"5=3"_s}), source);

    const QByteArray saved = ReadFile(path);
    // Fields without a column are left out: they take their catalogue names when read back.
    QVERIFY2(saved.endsWith("\r\n[Static]\r\nHauptwarengruppe=SAN\r\nFaktorLP100=119\r\n\r\n[Mapping]\r\n"
                            "KopfdatenZeile=2\r\n1=Nr\r\n2=Name\r\n5=Gruppe\r\n"),
             saved.constData());
    // Only known static keys are carried over, and they are written in their usual spelling and in
    // a fixed order: the factor comes first in the source but second in the result.
    QVERIFY(!saved.contains("Unbekannt"));
    // The percentage 119 gives the divisor 1.19, so the value is still usable after the copy and
    // not just present as text.
    QCOMPARE(ReadMappingFile(path).statics.faktor(), 1.19);

    // Without a mapping file of the run there is no [Static] section.
    SaveMappingFile(path, Headings({u"Nr"_s}), 1, Table({u"1=1"_s}), QString());
    // The first save left a [Static] section at this very path. Its absence now shows that values
    // are taken from the named source only, not from the file being replaced.
    QVERIFY(!ReadFile(path).contains("[Static]"));
}

void TestMappingFile::unreachableMappingNotWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    WriteFile(path, "[Mapping]\r\n1=Nummer\r\n");
    try {
        // Field 11 is assigned to column 1, but EAN stands in column 3 again and would be found
        // there.
        SaveMappingFile(path, Headings({u"EAN"_s, u"Name"_s, u"EAN"_s}), 1, Table({u"11=1"_s}), QString());
        QFAIL("no error");
    } catch (const Error& error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
        // The message ends with the line UnreachableColumns gives for the field, so the user sees
        // which column is concerned.
        QVERIFY2(error.message().endsWith(u"\nEAN: Spalte A, gefunden würde die Spalte C"_s),
                 qPrintable(error.message()));
    }
    // The check has to come before the file is opened for writing, so the old mapping is still
    // complete after the error.
    QCOMPARE(ReadFile(path), QByteArray("[Mapping]\r\n1=Nummer\r\n"));
}

void TestMappingFile::readChoices()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.map"_s);
    WriteFile(path, "[Mapping]\r\nKopfdatenZeile=4\r\n1= Art.-Nr. \r\n7=\r\n");
    const MappingFileChoices choices = ReadMappingFileChoices(path);
    QCOMPARE(choices.headingRow, 4);
    QCOMPARE(choices.expected[1], u"Art.-Nr."_s);
    QCOMPARE(choices.expected[2], ArtikelFeldName(2)); // absent: the catalogue name
    // An empty heading in the file is kept and means that the field expects none; it is not
    // replaced by the catalogue name as for fields 2 and 5.
    QCOMPARE(choices.expected[7], QString());
    QCOMPARE(choices.expected[5], ArtikelFeldName(5));
    QVERIFY(choices.error.isEmpty());
}

} // namespace zz

// Runs without a graphical interface; MapHeaderRow gets a reporter from the test support in place
// of a real dialog.
QTEST_GUILESS_MAIN(zz::TestMappingFile)
#include "TestMappingFile.moc"

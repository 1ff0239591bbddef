#include "import/ColumnMapping.h"
#include "import/FieldCatalogue.h"
#include "import/IniFile.h"
#include "import/MappingFile.h"
#include "ImportTestSupport.h"
#include "testsupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

using test::ReadFile;
using test::WriteFile;

// "field=column" entries of a column table; every other field 0.
SpaltenIndexTable Table(const QStringList& entries)
{
    SpaltenIndexTable table{};
    for (const QString& entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        table[entry.left(eq).toInt()] = entry.mid(eq + 1).toInt();
    }
    return table;
}

QStringList Entries(const SpaltenIndexTable& table)
{
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (table[i] != 0)
            entries.append(QString::number(i) + u'=' + QString::number(table[i]));
    }
    return entries;
}

HeadingRow Headings(const QStringList& texts)
{
    test::StringSink discard;
    return ReadHeadingRow(
        discard, [&](int, int column) { return column <= texts.size() ? texts[column - 1] : QString(); }, 1);
}

} // namespace

class TestMappingFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        InitExcelSpaltenNamen();
        TakeMappingFileSetup();
    }
    void cleanupTestCase() { InitExcelSpaltenNamen(); }

    void unreachableColumns_data();
    void unreachableColumns();
    void savedMappingFindsTheSameColumns_data();
    void savedMappingFindsTheSameColumns();
    void staticValuesOfTheRunKept();
    void unreachableMappingNotWritten();
    void readChoices();
};

void TestMappingFile::unreachableColumns_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QStringList>("lines");

    const QStringList twoEan{u"Artikel-Nr."_s, u"EAN"_s, u"Bezeichnung"_s, u"EAN"_s};
    QTest::newRow("distinct headings are found again")
        << QStringList{u"Nr"_s, u"Name"_s, u"Gruppe"_s} << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s}
        << QStringList{};
    QTest::newRow("the last of two equal headings is found again")
        << twoEan << QStringList{u"1=1"_s, u"11=4"_s} << QStringList{};
    QTest::newRow("the first of two equal headings is not")
        << twoEan << QStringList{u"1=1"_s, u"11=2"_s}
        << QStringList{u"EAN: Spalte B, gefunden würde die Spalte D"_s};
    QTest::newRow("two headings that differ only in punctuation share their key")
        << QStringList{u"Preis (EUR)"_s, u"Preis EUR"_s} << QStringList{u"6=1"_s}
        << QStringList{u"Listenpreis: Spalte A, gefunden würde die Spalte B"_s};
    QTest::newRow("no column, and empty headings only right of the last heading")
        << QStringList{u"Nr"_s, QString(), u"Name"_s} << QStringList{u"1=1"_s} << QStringList{};

    QStringList full(54, u"Spalte"_s);
    for (int c = 0; c < 54; ++c)
        full[c] += QString::number(c + 1);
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
    QCOMPARE(UnreachableColumns(Headings(headings), Table(table)), lines);
}

void TestMappingFile::savedMappingFindsTheSameColumns_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<int>("headingRow");
    QTest::addColumn<QStringList>("table");

    QTest::newRow("headings as the workbook writes them, in row 3")
        << QStringList{u"Art.-Nr."_s, u"Kurztext 1"_s, u"Rate (USD)"_s, u"Gruppe"_s} << 3
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=4"_s, u"6=3"_s, u"7=3"_s};
    QTest::newRow("a heading with line breaks and tabs goes on one line")
        << QStringList{u"Artikel\r\nNummer"_s, u"\tName"_s, u"Gruppe"_s} << 1
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s};
    QTest::newRow("headings in quotes, with semicolons, equals signs or a leading bracket")
        << QStringList{u"\"Nr\""_s, u";Name"_s, u"Gruppe=WG"_s, u"[Preis]"_s} << 255
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s, u"6=4"_s};
    QTest::newRow("fields without a column stay without one, even where a heading is the catalogue name")
        << QStringList{u"Nr"_s, u"Name"_s, u"Gruppe"_s, u"Bezeichnung2"_s, u"EAN"_s} << 2
        << QStringList{u"1=1"_s, u"2=2"_s, u"5=3"_s};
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

    // Another mapping read earlier must not matter: the saved file names every field.
    SetExcelSpaltenName(3, u"Bezeichnung2"_s);
    ReadColumnMapping(path);
    const MappingFileSetup setup = TakeMappingFileSetup();
    QCOMPARE(setup.headingRow, headingRow);
    test::StringSink errors;
    test::MappingDialogReporter reporter; // a dialog would cancel
    HeaderMatch match;
    match.headingRow = setup.headingRow;
    const bool complete = MapHeaderRow(
        errors,
        [&](int row, int column) {
            return row == headingRow && column <= headings.size() ? headings[column - 1] : QString();
        },
        match, reporter);
    QCOMPARE(reporter.dialogCalls, 0);
    QVERIFY(complete);
    // A field without a column is saved with an empty heading, which heading matching gives the
    // last column without heading: one right of every heading, whose cells are empty.
    SpaltenIndexTable found = match.table;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (found[i] > headings.size())
            found[i] = 0;
    }
    QCOMPARE(Entries(found), table);
}

void TestMappingFile::staticValuesOfTheRunKept()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"alt.txt"_s);
    WriteFile(source, "; vom Lieferanten\r\n[static]\r\nfaktorlp100 = 119\r\nHauptwarengruppe= SAN \r\n"
                      "Unbekannt=1\r\n[Mapping]\r\nKopfdatenZeile=9\r\n1=Alt\r\n");
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    SaveMappingFile(path, Headings({u"Nr"_s, u"Name"_s, u"Gruppe"_s}), 2,
                    Table({u"1=1"_s, u"2=2"_s, u"5=3"_s}), source);

    const QByteArray saved = ReadFile(path);
    QVERIFY2(saved.contains("\r\n[Static]\r\nHauptwarengruppe=SAN\r\nFaktorLP100=119\r\n\r\n[Mapping]\r\n"
                            "KopfdatenZeile=2\r\n1=Nr\r\n2=Name\r\n3=\r\n4=\r\n5=Gruppe\r\n"),
             saved.constData());
    QVERIFY(saved.endsWith("27=\r\n"));
    QVERIFY(!saved.contains("Unbekannt"));

    // Without a mapping file of the run there is no [Static] section.
    SaveMappingFile(path, Headings({u"Nr"_s}), 1, Table({u"1=1"_s}), QString());
    QVERIFY(!ReadFile(path).contains("[Static]"));
}

void TestMappingFile::unreachableMappingNotWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.xlsx.txt"_s);
    WriteFile(path, "[Mapping]\r\n1=Nummer\r\n");
    try {
        SaveMappingFile(path, Headings({u"EAN"_s, u"Name"_s, u"EAN"_s}), 1, Table({u"11=1"_s}), QString());
        QFAIL("no error");
    } catch (const Error& error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
        QVERIFY2(error.message().endsWith(u"\nEAN: Spalte A, gefunden würde die Spalte C"_s),
                 qPrintable(error.message()));
    }
    QCOMPARE(ReadFile(path), QByteArray("[Mapping]\r\n1=Nummer\r\n"));
}

void TestMappingFile::readChoices()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Liste.map"_s);
    WriteFile(path, "[Mapping]\r\nKopfdatenZeile=4\r\n1= Art.-Nr. \r\n7=\r\n");
    SetExcelSpaltenName(2, u"Kurzbezeichnung"_s);
    const MappingFileChoices choices = ReadMappingFileChoices(path);
    QCOMPARE(choices.headingRow, 4);
    QCOMPARE(choices.expected[1], u"Art.-Nr."_s);
    QCOMPARE(choices.expected[2], u"Kurzbezeichnung"_s); // absent: the current expected heading
    QCOMPARE(choices.expected[7], QString());
    QCOMPARE(choices.expected[5], ArtikelFeldName(5));
    // Reading choices leaves the expected headings alone.
    QCOMPARE(ExcelSpaltenName(1), ArtikelFeldName(1));
}

} // namespace zz

QTEST_GUILESS_MAIN(zz::TestMappingFile)
#include "TestMappingFile.moc"

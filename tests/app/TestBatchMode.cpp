// The batch mode as scripts see it: the real program, started without a display.
#include "app/BatchMode.h"
#include "support/Platform.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "testsupport/ZipEntries.h"
// After TestConfig.h, whose folders it names.
#include "import/xlsx/XlsxTestSupport.h"

#include <csignal>
#include <memory>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <sys/stat.h>
#include <zip.h>
#ifdef Q_OS_WIN
#include <iterator>
#include <optional>
#include <QList>
#include <QLocale>
#include <utility>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;
using zz::test::MaskHeaderDate;
using zz::test::ProcessRun;
using zz::test::ReadFile;
using zz::test::WriteFile;
using zz::test::ZipEntries;

namespace {

// Ends in a slash, so names of fixtures and folders are appended to it directly.
const QString DataDir = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/app/data/");

// The data files in the order the archive holds them.
const QStringList DataFiles{u"ZUREZERE.RAB"_s, u"DATPREIS.001"_s, u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s};
// Kept apart from DataFiles because the archive does not hold it: a golden case may list it in
// expected/, where it is compared like the data files, but goldenDataSet leaves it out of the
// entries it wants in the archive.
const QString LogCopy = u"PlexaZUREZERE4Konverter.LOG"_s;

// A golden case is a folder holding one workbook, the settings file Zurezere.conf, optionally
// the workbook's mapping file (its name with ".txt" appended) and a file `locale` naming the
// system locale of the run (C.UTF-8 without it), and in expected/ the files the run must write,
// the header date masked.
struct GoldenCase {
    QString workbook;     // its file name
    QStringList expected; // the names in expected/
    QStringList problems; // what is missing or too much; the case runs only without any
};

// Collects the problems of the folder instead of stopping at the first, in a fixed order:
// workbook, stray files, settings file, stray folders, expected files. goldenCaseLayout compares
// the list as a whole, so moving a check changes its result. The workbook's name stays empty
// unless the folder holds exactly one.
GoldenCase ReadGoldenCase(const QString& folder)
{
    GoldenCase golden;
    const QDir dir(folder);
    QStringList workbooks;
    QStringList others;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        static const QStringList suffixes{u"xlsx"_s, u"xlsm"_s, u"csv"_s, u"ods"_s};
        // suffix() is the part after the last dot, so "Liste.csv.txt" counts as "txt" and goes to
        // the other files, while "Liste.ODS" is a workbook thanks to the lower case.
        if (suffixes.contains(QFileInfo(name).suffix().toLower()))
            workbooks.append(name);
        else if (name != u"Zurezere.conf"_s && name != u"locale"_s)
            others.append(name);
    }
    if (workbooks.isEmpty())
        golden.problems.append(u"no workbook (one file ending .xlsx, .xlsm, .csv or .ods)"_s);
    else if (workbooks.size() > 1)
        golden.problems.append(u"more than one workbook: "_s + workbooks.join(u", "_s));
    else
        golden.workbook = workbooks.first();
    // The one further file allowed is the mapping file, whose name follows from the workbook's.
    // Without a single workbook there is no such name, so each remaining file is reported, and the
    // hint how to name a mapping file is left out.
    for (const QString& name : others) {
        if (golden.workbook.isEmpty() || name != golden.workbook + u".txt"_s)
            golden.problems.append(u"unexpected file "_s + name +
                                   (golden.workbook.isEmpty()
                                        ? QString()
                                        : u" (a mapping file is named "_s + golden.workbook + u".txt)"_s));
    }
    if (!dir.exists(u"Zurezere.conf"_s))
        golden.problems.append(u"no settings file Zurezere.conf"_s);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (name != u"expected"_s)
            golden.problems.append(u"unexpected folder "_s + name);
    }
    const QDir expected(dir.filePath(u"expected"_s));
    // Returning here keeps a missing folder from being reported a second time as an empty one.
    if (!expected.exists()) {
        golden.problems.append(u"no folder expected/ with the expected files"_s);
        return golden;
    }
    golden.expected = expected.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (golden.expected.isEmpty())
        golden.problems.append(u"expected/ holds no file"_s);
    // A name no run writes could never be matched. The archive belongs to these names too:
    // goldenDataSet works out its name itself and compares its entries, not its bytes.
    for (const QString& name : golden.expected) {
        if (!DataFiles.contains(name) && name != LogCopy)
            golden.problems.append(u"expected/"_s + name + u" is no file of a data set"_s);
    }
    return golden;
}

// `text` as a caller reading the program's standard error through a pipe gets it: on Windows
// in the console's code page, which may lack a character or two ("„").
QString Shown(const QString& text)
{
    // Sending the expected text through the same conversion as the program's output makes both
    // lose the same characters, so a comparison does not fail over one that the console's code
    // page lacks.
    return zz::platform::StreamText(zz::platform::StreamBytes(text));
}

#ifdef Q_OS_WIN
// The user's number settings (decimal and thousands separator, as "Region" in the control panel
// sets them) of `locale` ("de_DE.UTF-8") for as long as it lives; the old ones afterwards. The
// suite runs this test program alone on Windows, as every program started meanwhile would see them.
class UserNumberFormat {
public:
    // Saves each old value before changing it, so the destructor can put back what was changed
    // even when the second setting fails. Callers have to ask isSet(), as a failure is not
    // reported in another way.
    explicit UserNumberFormat(const QString& locale)
    {
        // "de_DE.UTF-8" is cut at the dot to "de_DE", the form QLocale reads.
        const QLocale wanted(locale.section(u'.', 0, 0));
        m_set = set(LOCALE_SDECIMAL, wanted.decimalPoint()) && set(LOCALE_STHOUSAND, wanted.groupSeparator());
    }
    // Goes by the saved values and not by m_set: when the decimal separator was changed and the
    // thousands separator could not be, the first one still has to go back.
    ~UserNumberFormat()
    {
        for (const auto& [type, value] : m_saved)
            SetLocaleInfoW(LOCALE_USER_DEFAULT, type, reinterpret_cast<const wchar_t*>(value.utf16()));
    }
    // A copy would write the old values back as soon as it ended, while the original still counts
    // on the new ones.
    UserNumberFormat(const UserNumberFormat&) = delete;
    UserNumberFormat& operator=(const UserNumberFormat&) = delete;
    bool isSet() const { return m_set; }

private:
    // False without a change when the old value cannot be read, or does not fit into the 16
    // characters, because it could not be restored later. The old value is noted before the new
    // one is set; if setting then fails, the destructor merely writes back what is there already.
    bool set(LCTYPE type, const QString& value)
    {
        wchar_t old[16] = {};
        if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, old, int(std::size(old))) == 0)
            return false;
        m_saved.append({type, QString::fromWCharArray(old)});
        return SetLocaleInfoW(LOCALE_USER_DEFAULT, type, reinterpret_cast<const wchar_t*>(value.utf16())) !=
               0;
    }

    // Each setting with the text it had before, in the order they were changed.
    QList<std::pair<LCTYPE, QString>> m_saved;
    bool m_set = false;
};
#endif

// The ending of a program file's name.
QString ProgramSuffix()
{
#ifdef Q_OS_WIN
    return u".exe"_s;
#else
    return QString();
#endif
}

// `text` with $DIR replaced by `dir`, $EXE by the program file's ending, and each "{path}" by
// the path with the system's separators.
QString Expand(QString text, const QString& dir)
{
    // $DIR goes first, so that a path in braces is complete when its separators are converted:
    // "{$DIR/none.txt}" becomes the full path, without the braces, in the system's form. Text
    // outside braces keeps its slashes.
    text.replace(u"$DIR"_s, dir).replace(u"$EXE"_s, ProgramSuffix());
    // In "a {x/y} b" the brace opens at 2 and closes at 6; the five characters become the three of
    // the path, and the search goes on at 5, behind it. A brace within an inserted path is
    // therefore not read as a new placeholder. An opening brace without a closing one ends the
    // loop and stays in the text.
    for (qsizetype open = text.indexOf(u'{'); open >= 0; open = text.indexOf(u'{', open)) {
        const qsizetype close = text.indexOf(u'}', open);
        if (close < 0)
            break;
        const QString path = QDir::toNativeSeparators(text.mid(open + 1, close - open - 1));
        text.replace(open, close - open + 1, path);
        open += path.size();
    }
    return text;
}

// Keeps the order in which ZipEntries lists the entries, which goldenDataSet checks along with the
// names.
QStringList EntryNames(const QString& path)
{
    QStringList names;
    for (const auto& entry : ZipEntries(path))
        names.append(entry.first);
    return names;
}

// A workbook of `rows` articles that all share one long text of 32,767 characters (the most a
// cell holds): small itself, it makes some 33 KB of article file a row. With `damagedAfter` the
// worksheet breaks off in the middle of a cell after that many rows.
void WriteLongTextWorkbook(const QString& path, int rows, int damagedAfter = -1)
{
    // "Anfang " has 7 characters, and 32,760 times "y" brings the text to 32,767.
    const std::string text = "Anfang " + std::string(32767 - 7, 'y');
    // Cells of type "s" hold no text but an index into the shared strings below. The heading row
    // takes 0 to 3; each article row takes 4, 5 and 6 and has its number as a plain value.
    std::string sheet = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
                        R"(<c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c></row>)";
    // Row 1 holds the headings, so the articles stand in rows 2 to rows + 1. With 22,000 rows the
    // last one is row 22,001 with the article number 122001, which
    // longTextRowsNeedNoMemoryOfTheirOwn looks for at the end of the article file.
    for (int row = 2; row < rows + 2; ++row) {
        const std::string r = std::to_string(row);
        // With 300, rows 2 to 301 are whole and row 302 stops inside its first cell. The default
        // of -1 is never met, as row - 2 starts at 0.
        if (row - 2 == damagedAfter) {
            sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>1";
            break;
        }
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(100000 + row) +
                 "</v></c><c r=\"B" + r + "\" t=\"s\"><v>4</v></c><c r=\"C" + r +
                 "\" t=\"s\"><v>5</v></c><c r=\"D" + r + "\" t=\"s\"><v>6</v></c></row>";
    }
    std::string strings;
    // The position in this list is the index the cells use: four headings, the description, the
    // product group, then the long text. Another order would move texts into other columns. Each
    // long cell costs just an index, which keeps the workbook small.
    for (const std::string& item :
         {std::string("Artikel-Nr."), std::string("Bezeichnung1"), std::string("Warengruppenbezeichnung"),
          std::string("Langtext"), std::string("Artikel mit langem Text"), std::string("Armaturen"), text})
        strings += "<si><t>" + item + "</t></si>";
    zz::test::WorkbookBuilder builder;
    builder.part(
        "xl/sharedStrings.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
            strings + "</sst>");
    // The broken worksheet is added as a raw part that simply stops: no closing tag follows the
    // cut cell, so a reader meets the damage only after the whole rows before it.
    if (damagedAfter >= 0)
        builder.part(
            "xl/worksheets/sheet1.xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
                sheet);
    else
        builder.sheetData(sheet);
    builder.write(path);
}

// Every entry of a folder, hidden ones included, with its bytes (a folder as "<folder>").
QMap<QString, QByteArray> FolderContents(const QString& folder)
{
    // As a map by name, two snapshots compare equal whatever order the system lists the entries
    // in. A changed, missing or additional entry makes them differ; what lies inside a subfolder
    // is not looked at.
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        contents.insert(name, QFileInfo(dir.filePath(name)).isDir() ? QByteArray("<folder>")
                                                                    : ReadFile(dir.filePath(name)));
    return contents;
}

} // namespace

// Most tests start the built program in a temporary folder of their own and judge it from outside:
// by exit status, output streams and the files left behind. The rows of a "_data" function feed
// the test of the same name. They write $DIR for that folder, since it is created only when the
// test itself runs, once for each row.
class TestBatchMode : public QObject {
    Q_OBJECT

private:
    // Runs the program in `dir` with a settings store of its own there (config text, may be empty).
    static ProcessRun run(const QTemporaryDir& dir, const QStringList& arguments,
                          const QByteArray& config = {}, const QString& program = {})
    {
        // The settings store lies inside the test's folder, so tests that list this folder expect
        // "home" in it. With an empty config no settings file is written here.
        const QString home = dir.filePath(u"home"_s);
        if (!config.isEmpty())
            WriteFile(zz::test::BatchSettingsFile(home), config);
        return zz::test::RunBatch(arguments, home, dir.path(), program);
    }

    static QString copyFixture(const QTemporaryDir& dir, const QString& name)
    {
        // Tests work on a copy because a run without OutDir= puts its output folder beside the
        // workbook, which would otherwise be the source tree. QFile::copy does not overwrite: a
        // file of that name already in the folder stays.
        const QString target = dir.filePath(name);
        QFile::copy(DataDir + name, target);
        return target;
    }

private Q_SLOTS:
    void commandLineValue_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("value");
        QTest::newRow("any case of a to z") << QStringList{u"iNfIlE=a.xlsx"_s} << u"a.xlsx"_s;
        QTest::newRow("trimmed, inner blanks kept")
            << QStringList{u"InFile= \tmein Buch.xlsx \n"_s} << u"mein Buch.xlsx"_s;
        // An argument that does not match is passed over, and the second match is ignored.
        QTest::newRow("first match counts") << QStringList{u"x"_s, u"InFile=1"_s, u"InFile=2"_s} << u"1"_s;
        // The name is looked up together with its equals sign, so neither "InFile" alone nor
        // "InFileX=a" is a match; both give an empty value, just as "InFile=" does.
        QTest::newRow("name without =") << QStringList{u"InFile"_s} << QString();
        QTest::newRow("name continued before =") << QStringList{u"InFileX=a"_s} << QString();
        QTest::newRow("empty value") << QStringList{u"InFile="_s} << QString();
        // The value has 254 + 2 = 256 characters. Cut to 255 it ends in the blank, which trimming
        // then removes, leaving 254. Trimming first would change nothing, and the cut would leave
        // the blank at the end.
        QTest::newRow("cut to 255 before trimming")
            << QStringList{u"InFile="_s + QString(254, u'a') + u" b"_s} << QString(254, u'a');
        // The 255 characters are counted without "InFile=" itself.
        QTest::newRow("255 characters kept")
            << QStringList{u"InFile="_s + QString(300, u'z')} << QString(255, u'z');
    }

    void commandLineValue()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, value);
        QCOMPARE(zz::BatchMode::GetCommandLineValue(arguments, u"InFile="_s), value);
    }

    void headless_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<bool>("headless");
#ifdef Q_OS_WIN
        // Windows always has a screen; a script's batch is told apart by its console instead.
        QTest::newRow("no display variables") << QStringList{} << false;
#else
        QTest::newRow("no display") << QStringList{} << true;
#endif
        QTest::newRow("X11") << QStringList{u"DISPLAY=:0"_s} << false;
        QTest::newRow("Wayland") << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s} << false;
        // The platform named for Qt outweighs the display: offscreen shows no window, so the run
        // counts as headless even with DISPLAY set, while xcb leaves the decision to the display.
        QTest::newRow("offscreen platform with a display")
            << QStringList{u"DISPLAY=:0"_s, u"QT_QPA_PLATFORM=offscreen"_s} << true;
        QTest::newRow("other platform") << QStringList{u"DISPLAY=:0"_s, u"QT_QPA_PLATFORM=xcb"_s} << false;
    }

    void headless()
    {
        QFETCH(QStringList, variables);
        QFETCH(bool, headless);
        // Starts out empty, not as a copy of the environment the tests run in, so a display on the
        // developer's machine cannot change a row's result.
        QProcessEnvironment env;
        // Splits at the first equals sign; further ones would stay in the value.
        for (const QString& variable : variables)
            env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        QCOMPARE(zz::BatchMode::IsHeadless(env), headless);
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The rows expect 0 for a finished conversion, 2 for arguments that name no usable
        // workbook, answered with the usage, and 3 when the workbook, the mapping file or the
        // output folder fails the run.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outDir"); // relative to the folder; empty: none expected
        // On standard error, "{path}" with the system's separators, the rest as given; $EXE the
        // program file's ending.
        QTest::addColumn<QString>("stderrHas");

        // Without OutDir= the output folder is the workbook's full name with ".zurezere" appended.
        QTest::newRow("plain argument: folder beside the workbook")
            << QStringList{u"$DIR/full.xlsx"_s} << 0 << u"full.xlsx.zurezere"_s << QString();
        QTest::newRow("names in lower case")
            << QStringList{u"infile=$DIR/full.xlsx"_s, u"outdir=$DIR/out"_s} << 0 << u"out"_s << QString();
        QTest::newRow("names in capitals, folder several levels deep")
            << QStringList{u"INFILE=$DIR/full.xlsx"_s, u"OUTDIR=$DIR/a/b/c"_s} << 0 << u"a/b/c"_s
            << QString();
        QTest::newRow("MAPFILE= in capitals naming no file: status 3, nothing written")
            << QStringList{u"INFILE=$DIR/full.xlsx"_s, u"OUTDIR=$DIR/out"_s, u"MAPFILE=$DIR/none.txt"_s} << 3
            << QString()
            << u"Die Mapping-Datei {$DIR/none.txt} kann nicht verwendet werden: Die Datei gibt es nicht."_s;
        QTest::newRow("value padded with blanks")
            << QStringList{u"InFile=  $DIR/full.xlsx  "_s, u"OutDir= $DIR/out "_s} << 0 << u"out"_s
            << QString();
        // The second InFile= names a workbook that does not exist, so a program that took the last
        // one would end with status 2 here.
        QTest::newRow("first of two InFile= counts")
            << QStringList{u"InFile=$DIR/full.xlsx"_s, u"InFile=$DIR/fehlt.xlsx"_s, u"OutDir=$DIR/out"_s} << 0
            << u"out"_s << QString();
        // "InFile =" does not match "InFile=", so the whole argument is taken as a workbook's
        // path. The usage shows it that way, after its own "InFile=".
        QTest::newRow("blank before = is no name: usage") << QStringList{u"InFile =$DIR/full.xlsx"_s} << 2
                                                          << QString() << u" InFile=InFile =$DIR/full.xlsx"_s;
        // One argument serves twice here: as no InFile= is given it stands for the workbook, and
        // it is still read as the output folder. Both lines of the usage show it.
        QTest::newRow("only OutDir: the argument is taken as the workbook")
            << QStringList{u"OutDir=$DIR/out"_s} << 2 << QString()
            << u" InFile=OutDir=$DIR/out\n OutDir=$DIR/out"_s;
        QTest::newRow("empty InFile=")
            << QStringList{u"InFile="_s} << 2 << QString() << u" InFile=InFile=\n"_s;
        // $EXE stands outside the braces because it is no path; Expand fills in the program file's
        // ending there. The last lines repeat the values as they were understood, with an empty
        // one for each argument not given.
        QTest::newRow("missing workbook")
            << QStringList{u"InFile=$DIR/fehlt.xlsx"_s} << 2 << QString()
            << u"Falsche Commandline Parameter!\nFormat:\n zurezere$EXE InFile=<ExcelDatei> "
               u"[OutDir=<Ausgabeverzeichnis>] "
               u"[MapFile=<Feldmappingdatei>] \n InFile=$DIR/fehlt.xlsx\n OutDir=\n MapFile=\n"_s;
        QTest::newRow("a folder is no workbook")
            << QStringList{u"$DIR"_s} << 2 << QString() << u" InFile=$DIR\n"_s;
        // What is wrong with the workbook comes first, then the usage.
        QTest::newRow("missing workbook: said first")
            << QStringList{u"InFile=$DIR/fehlt.xlsx"_s} << 2 << QString()
            << u"Die Datei {$DIR/fehlt.xlsx} gibt es nicht.\nFalsche Commandline Parameter!\n"_s;
        QTest::newRow("a folder: said first")
            << QStringList{u"$DIR"_s} << 2 << QString()
            << u"{$DIR} ist ein Ordner, keine Datei.\nFalsche Commandline"_s;
        QTest::newRow("a pipe: said first, never waited on")
            << QStringList{u"$DIR/pipe.xlsx"_s} << 2 << QString()
            << u"$DIR/pipe.xlsx ist eine Pipe (FIFO), keine Datei.\nFalsche Commandline"_s;
        QTest::newRow("a device: said first")
            << QStringList{u"/dev/null"_s} << 2 << QString()
            << u"/dev/null ist ein Gerät, keine Datei.\nFalsche Commandline"_s;
        QTest::newRow("no workbook but a damaged file: status 3 with the cause")
            << QStringList{u"InFile=$DIR/damaged.xlsx"_s, u"OutDir=$DIR/out"_s} << 3 << QString()
            << u"Excel konnte nicht gestartet werden!\n"_s;
        // The output folder is to lie below a file, which no file system allows. The message has
        // to name that file as the cause, not just the folder wanted.
        QTest::newRow("output folder cannot be created: status 3 naming the folder and why")
            << QStringList{u"InFile=$DIR/full.xlsx"_s, u"OutDir=$DIR/full.xlsx/out"_s} << 3 << QString()
            << u"Excel konnte nicht gestartet werden!\nDer Ausgabeordner {$DIR/full.xlsx/out} kann nicht "
               u"angelegt "
               u"werden: {$DIR/full.xlsx} ist eine Datei, kein Ordner.\n"_s;
        QTest::newRow("a device where a folder of the output folder should be: status 3 naming it")
            << QStringList{u"InFile=$DIR/full.xlsx"_s, u"OutDir=/dev/null/a/b"_s} << 3 << QString()
            << u"Excel konnte nicht gestartet werden!\nDer Ausgabeordner /dev/null/a/b kann nicht angelegt "
               u"werden: /dev/null ist ein Gerät, kein Ordner.\n"_s;
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, outDir);
        QFETCH(QString, stderrHas);
#ifdef Q_OS_WIN
        // "/dev/null" would be an ordinary missing path there, with another message than these
        // rows expect.
        if (arguments.join(u' ').contains(u"/dev/"_s))
            QSKIP("Windows has no device files among its folders (/dev/null)");
#endif
        QTemporaryDir dir;
        copyFixture(dir, u"full.xlsx"_s);
        // The first four bytes are the signature of a ZIP archive, which an .xlsx file is; the
        // rest is not one. The file thus exists and looks like a workbook until it is read.
        WriteFile(dir.filePath(u"damaged.xlsx"_s), "PK\x03\x04 not a workbook");
        // Nothing writes into the pipe, so a program that opened it for reading in the usual way
        // would wait without end.
        if (arguments.join(u' ').contains(u"pipe.xlsx"_s))
            ZZ_MAKE_PIPE(dir.filePath(u"pipe.xlsx"_s));
        for (QString& argument : arguments)
            argument.replace(u"$DIR"_s, dir.path());

        const ProcessRun result = run(dir, arguments);
        QCOMPARE(result.status, status);
        // Expand comes first, as it settles the path; Shown then puts the finished text into the
        // form the stream delivers. Rows without a text leave standard error unchecked.
        if (!stderrHas.isEmpty())
            QVERIFY2(result.err.contains(Shown(Expand(stderrHas, dir.path()))), qPrintable(result.err));
        // The data file alone would not show that the run got to its end, so the archive, named
        // after the workbook with its ending, is looked for as well.
        if (!outDir.isEmpty()) {
            QVERIFY(QFile::exists(dir.filePath(outDir + u"/ZUREZERE.001"_s)));
            QVERIFY(QFile::exists(dir.filePath(outDir + u"/ZUREZERE_full.xlsx.zip"_s)));
        }
        // "home" is the settings store run() sets up. Another folder here would be an output
        // folder made in spite of the wrong arguments.
        if (status == 2) // usage: nothing is converted or written
            QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"home"_s});
    }

    // The program's own options: answered on the terminal, nothing converted or written.
    void terminalAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");

        QTest::newRow("--help: the usage on standard output, status 0")
            << QStringList{u"--help"_s} << 0 << u"InFile=<ExcelDatei> [OutDir=<Ausgabeverzeichnis>]"_s
            << QString();
        QTest::newRow("--help: the options")
            << QStringList{u"--help"_s} << 0 << u" --open [DATEI] "_s << QString();
        QTest::newRow("--help: the exit statuses")
            << QStringList{u"--help"_s} << 0
            << u"Rückgabewerte:\n  0    umgewandelt und gespeichert\n  1    Tabelle abgelehnt"_s << QString();
        QTest::newRow("--help: where the log is")
            << QStringList{u"--help"_s} << 0 << u"\nProgrammprotokoll: "_s << QString();
        // The workbook named after -h exists, so the check of the folder's entries would notice if
        // it were converted after all.
        QTest::newRow("-h as --help, further arguments ignored")
            << QStringList{u"-h"_s, u"$DIR/full.xlsx"_s} << 0 << u"InFile=<ExcelDatei>"_s << QString();
        // The version comes from the build's macro, joined into the literal, so the row needs no
        // change with a new version.
        QTest::newRow("--version: program and version")
            << QStringList{u"--version"_s} << 0 << u"zurezere (ZUREZERE 4.0 Konverter) " ZZ_VERSION "\n"_s
            << QString();
        // A batch would be possible with this workbook, but --open asks for the window. The run
        // has to refuse and not convert quietly in its place.
        QTest::newRow("--open with a workbook but no display: status 2, no batch")
            << QStringList{u"--open"_s, u"$DIR/full.xlsx"_s} << 2 << QString()
            << u"Die Option --open braucht eine Anzeige"_s;
        QTest::newRow("--open with two workbooks: status 2")
            << QStringList{u"--open"_s, u"$DIR/full.xlsx"_s, u"$DIR/full.xlsx"_s} << 2 << QString()
            << u"höchstens eine Arbeitsmappe"_s;
        // With no workbook named there is nothing to open, so the answer is the usage and not the
        // complaint about the missing display.
        QTest::newRow("--open alone without a display: as no arguments")
            << QStringList{u"--open"_s} << 2 << QString() << u"Falsche Commandline Parameter!"_s;
    }

    void terminalAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        QTemporaryDir dir;
        copyFixture(dir, u"full.xlsx"_s);
        for (QString& argument : arguments)
            argument.replace(u"$DIR"_s, dir.path());

        const ProcessRun result = run(dir, arguments);
        QCOMPARE(result.status, status);
        // Help is no complaint: the usage message for wrong arguments is not in it.
        QVERIFY2(!result.out.contains(u"Falsche Commandline Parameter!"_s), qPrintable(result.out));
        // An empty text means here that the stream must stay silent, unlike in arguments(), where
        // an empty text is not checked. An answer on the wrong stream therefore fails the row.
        if (stdoutHas.isEmpty())
            QCOMPARE(result.out, QString());
        else
            QVERIFY2(result.out.contains(stdoutHas), qPrintable(result.out));
        if (stderrHas.isEmpty())
            QCOMPARE(result.err, QString());
        else
            QVERIFY2(result.err.contains(stderrHas), qPrintable(result.err));
        // The workbook and the settings store are the entries the test put there itself. QDir
        // lists by name, which puts "full.xlsx" before "home".
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{u"full.xlsx"_s, u"home"_s}));
    }

    // The checker of a golden case's folder names every part that is missing or too much.
    void goldenCaseLayout_data()
    {
        QTest::addColumn<QStringList>("files"); // a name ending in '/' is an empty folder
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<QStringList>("problems");
        // The parts a complete case needs besides its workbook. Rows add to them what they are
        // about, so that a row reports no other problem than its own.
        const QStringList settingsAndExpected{u"Zurezere.conf"_s, u"expected/ZUREZERE.001"_s};
        QTest::newRow("complete without a mapping file")
            << QStringList{u"full.xlsx"_s} + settingsAndExpected << u"full.xlsx"_s << QStringList{};
        QTest::newRow("complete with a mapping file")
            << QStringList{u"Liste.csv"_s, u"Liste.csv.txt"_s} + settingsAndExpected << u"Liste.csv"_s
            << QStringList{};
        QTest::newRow("complete with a locale file")
            << QStringList{u"Liste.csv"_s, u"locale"_s} + settingsAndExpected << u"Liste.csv"_s
            << QStringList{};
        QTest::newRow("workbook suffix in capitals")
            << QStringList{u"Liste.ODS"_s} + settingsAndExpected << u"Liste.ODS"_s << QStringList{};
        QTest::newRow("macro workbook")
            << QStringList{u"Liste.xlsm"_s} + settingsAndExpected << u"Liste.xlsm"_s << QStringList{};
        QTest::newRow("no workbook") << settingsAndExpected << QString()
                                     << QStringList{
                                            u"no workbook (one file ending .xlsx, .xlsm, .csv or .ods)"_s};
        QTest::newRow("two workbooks")
            << QStringList{u"a.xlsx"_s, u"b.csv"_s} + settingsAndExpected << QString()
            << QStringList{u"more than one workbook: a.xlsx, b.csv"_s};
        // "a.txt" is close to the right name but lacks the workbook's ending; the mapping file of
        // "a.xlsx" is "a.xlsx.txt".
        QTest::newRow("mapping file not named after the workbook")
            << QStringList{u"a.xlsx"_s, u"a.txt"_s} + settingsAndExpected << u"a.xlsx"_s
            << QStringList{u"unexpected file a.txt (a mapping file is named a.xlsx.txt)"_s};
        QTest::newRow("no settings file") << QStringList{u"a.xlsx"_s, u"expected/ZUREZERE.001"_s}
                                          << u"a.xlsx"_s << QStringList{u"no settings file Zurezere.conf"_s};
        // Two problems come from one mistake: the expected file is a stray one beside the
        // workbook, and the folder it belongs in is missing. They are listed in the order of the
        // checks in ReadGoldenCase.
        QTest::newRow("expected files beside the workbook")
            << QStringList{u"a.xlsx"_s, u"Zurezere.conf"_s, u"ZUREZERE.001"_s} << u"a.xlsx"_s
            << QStringList{u"unexpected file ZUREZERE.001 (a mapping file is named a.xlsx.txt)"_s,
                           u"no folder expected/ with the expected files"_s};
        QTest::newRow("expected/ empty") << QStringList{u"a.xlsx"_s, u"Zurezere.conf"_s, u"expected/"_s}
                                         << u"a.xlsx"_s << QStringList{u"expected/ holds no file"_s};
        QTest::newRow("a file in expected/ that no run writes")
            << QStringList{u"a.xlsx"_s, u"expected/ZUREZERE.002"_s} + settingsAndExpected << u"a.xlsx"_s
            << QStringList{u"expected/ZUREZERE.002 is no file of a data set"_s};
        QTest::newRow("another folder") << QStringList{u"a.xlsx"_s, u"erwartet/"_s} + settingsAndExpected
                                        << u"a.xlsx"_s << QStringList{u"unexpected folder erwartet"_s};
    }

    void goldenCaseLayout()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, workbook);
        QFETCH(QStringList, problems);
        QTemporaryDir dir;
        for (const QString& file : files) {
            // Only names and places count for the check, so files get a single character as
            // content. An empty folder needs the slash, as no file in it would bring it into
            // being.
            if (file.endsWith(u'/'))
                QVERIFY(QDir().mkpath(dir.filePath(file)));
            else
                WriteFile(dir.filePath(file), "x");
        }
        const GoldenCase golden = ReadGoldenCase(dir.path());
        // The whole list is compared, so a problem reported too much fails a row as much as one
        // that is missed.
        QCOMPARE(golden.problems, problems);
        QCOMPARE(golden.workbook, workbook);
    }

    // Every byte of every file of a whole conversion, and the archive's entries, per case folder.
    // A case with a workbook runs a second time with the workbook saved as .ods by LibreOffice:
    // our own .ods reader must give the same set.
    void goldenDataSet_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("asOds");
        const QDir golden(DataDir + u"golden"_s);
        // The cases are found in the folder at run time: a new case folder becomes a row without a
        // change here.
        const QStringList cases = golden.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // Without this check a wrong path would give no rows, and nothing would be compared.
        QVERIFY2(!cases.isEmpty(), qPrintable(u"no golden case in "_s + golden.path()));
        // LibreOffice drops the backspace characters of a cell when it saves a workbook, so this
        // case has no .ods form written that way.
        const QStringList withoutOdsForm{u"langtext-backspace"_s};
        for (const QString& name : cases) {
            QTest::newRow(qPrintable(name)) << golden.filePath(name) << false;
            // Just the .xlsx cases get a second row. A folder without exactly one workbook has an
            // empty name here and gets the first row alone, in which goldenDataSet reports what is
            // wrong with it.
            if (ReadGoldenCase(golden.filePath(name)).workbook.endsWith(u".xlsx"_s, Qt::CaseInsensitive) &&
                !withoutOdsForm.contains(name))
                QTest::newRow(qPrintable(name + u", as .ods"_s)) << golden.filePath(name) << true;
        }
    }

    void goldenDataSet()
    {
        QFETCH(QString, folder);
        QFETCH(bool, asOds);
        // The case is read again from its folder, and a problem in it fails the row before the
        // program is started, so an incomplete case does not look like a wrong conversion.
        const GoldenCase golden = ReadGoldenCase(folder);
        QVERIFY2(golden.problems.isEmpty(),
                 qPrintable(u"the golden case "_s + folder + u" is incomplete: "_s +
                            golden.problems.join(u"; "_s)));
        if (asOds && zz::test::SpreadsheetProgram().isEmpty())
            QSKIP("LibreOffice (soffice) is not installed; the .ods form of the case cannot be written");

        QTemporaryDir dir;
        QString book = dir.filePath(golden.workbook);
        QVERIFY(QFile::copy(folder + u'/' + golden.workbook, book));
        if (asOds) {
            // The converted workbook takes the place of the original, which is removed so that the
            // run has nothing but the .ods file to read. From here on `book` names the file that
            // is really converted.
            QString error;
            const QString ods = zz::test::ConvertWithLibreOffice(book, u"ods"_s, dir.path(), &error);
            QVERIFY2(!ods.isEmpty(), qPrintable(error));
            QVERIFY(QFile::remove(book));
            book = ods;
        }
        // The mapping file is found by the workbook's name, so the copy is named after `book`:
        // beside an .ods form it has to end in ".ods.txt", although the case holds it as
        // ".xlsx.txt".
        if (QFileInfo::exists(folder + u'/' + golden.workbook + u".txt"_s))
            QVERIFY(QFile::copy(folder + u'/' + golden.workbook + u".txt"_s, book + u".txt"_s));
        const QString out = dir.filePath(u"out"_s);
        const QString home = dir.filePath(u"home"_s);
        WriteFile(zz::test::BatchSettingsFile(home), ReadFile(folder + u"/Zurezere.conf"_s));
        QProcessEnvironment environment = zz::test::BatchEnvironment(home);
#ifdef Q_OS_WIN
        // Declared outside the block that fills it, because the changed number format has to last
        // until the program has ended. The old one returns when the test function is left, also
        // after a failed check.
        std::optional<UserNumberFormat> numberFormat;
#endif
        if (QFileInfo::exists(folder + u"/locale"_s)) {
            // trimmed() takes away a line break at the end of the file, which would otherwise
            // become part of the locale's name.
            const QString locale = QString::fromUtf8(ReadFile(folder + u"/locale"_s).trimmed());
            // LC_ALL overrides the single LC_ variables and LANG, so a locale set on the machine
            // running the tests has no influence on the case.
            environment.insert(u"LC_ALL"_s, locale);
            environment.insert(u"LANG"_s, locale);
#ifdef Q_OS_WIN
            // A program on Windows takes its number format from the user's settings, which the
            // environment does not change.
            numberFormat.emplace(locale);
            QVERIFY(numberFormat->isSet());
#endif
        }
        const ProcessRun result =
            zz::test::RunProcess(QStringLiteral(ZZ_ZUREZERE_EXE), {u"InFile="_s + book, u"OutDir="_s + out},
                                 environment, dir.path());
        QVERIFY2(result.status == 0, qPrintable(u"status %1\n"_s.arg(result.status) + result.err));

        // Named after the file really converted, so the .ods form of a case gets another archive
        // name. That is why expected/ cannot hold it and the name is added to the wanted files
        // here.
        const QString archive = u"ZUREZERE_"_s + QFileInfo(book).fileName() + u".zip"_s;
        QStringList written = QDir(out).entryList(QDir::Files);
        written.sort();
        // Both lists are sorted and compared as a whole: a file too many in the output folder is
        // as wrong as a missing one.
        QStringList wanted = golden.expected + QStringList{archive};
        wanted.sort();
        QCOMPARE(written, wanted);
        for (const QString& name : golden.expected) {
            // Only the new file is masked. The expected one is stored with the date already
            // masked, since the header carries the day of the run.
            const QByteArray actual = MaskHeaderDate(ReadFile(out + u'/' + name));
            const QByteArray wanted = ReadFile(folder + u"/expected/"_s + name);
            QVERIFY2(actual == wanted,
                     qPrintable(name + u", "_s + zz::test::FirstDifference(actual, wanted)));
        }
        // The archive holds the data files in the order they were added, unchanged.
        QStringList archived;
        // Going through DataFiles and not through golden.expected matters: the latter is sorted by
        // name, but the archive has the article prices and discounts in an order of its own. Files
        // the case does not expect are left out.
        for (const QString& name : DataFiles) {
            if (golden.expected.contains(name))
                archived.append(name);
        }
        QCOMPARE(EntryNames(out + u'/' + archive), archived);
        // Compares with the files on disk, which were checked against the expected ones above;
        // here no date needs masking, as both come from the same run.
        for (const auto& [name, bytes] : ZipEntries(out + u'/' + archive))
            QCOMPARE(bytes, ReadFile(out + u'/' + name));
    }

    // The .xlsx golden cases with their workbook saved as .xls by LibreOffice (BIFF8) and gnumeric
    // (BIFF5): our .xls reader gives the case's set; only the log copy has one line more.
    void goldenDataSetAsXls_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("workbook");
        // Two cases in two forms give four rows. The same two .xls files serve both cases, which
        // differ in their settings and expected files.
        for (const QString& name : {u"cp1252"_s, u"cp850"_s}) {
            for (const QString& form : {u"full-libreoffice.xls"_s, u"full-gnumeric-biff5.xls"_s}) {
                QTest::addRow("%s from %s", qPrintable(name), qPrintable(form))
                    << DataDir + u"golden/"_s + name << DataDir + u"golden-xls/"_s + form;
            }
        }
    }

    void goldenDataSetAsXls()
    {
        QFETCH(QString, folder);
        QFETCH(QString, workbook);
        const GoldenCase golden = ReadGoldenCase(folder);
        QVERIFY(golden.problems.isEmpty());
        // The .xls files in golden-xls are forms of "full.xlsx"; a case with another workbook
        // could not be compared with them.
        QCOMPARE(golden.workbook, u"full.xlsx"_s);
        QTemporaryDir dir;
        const QString book = dir.filePath(u"Preisliste.xls"_s);
        QVERIFY(QFile::copy(workbook, book));
        const QString out = dir.filePath(u"out"_s);
        const QString home = dir.filePath(u"home"_s);
        WriteFile(zz::test::BatchSettingsFile(home), ReadFile(folder + u"/Zurezere.conf"_s));
        const ProcessRun result =
            zz::test::RunProcess(QStringLiteral(ZZ_ZUREZERE_EXE), {u"InFile="_s + book, u"OutDir="_s + out},
                                 zz::test::BatchEnvironment(home), dir.path());
        QVERIFY2(result.status == 0, qPrintable(u"status %1\n"_s.arg(result.status) + result.err));
        for (const QString& name : golden.expected) {
            QByteArray actual = MaskHeaderDate(ReadFile(out + u'/' + name));
            if (name == LogCopy) {
                const QByteArray line = "Hinweis: XLS-Datei, gelesen mit dem internen XLS-Reader\r\n";
                // The additional line has to be there before it is taken out. Without this check a
                // run that did not use the internal reader would pass unnoticed, because removing
                // a line that is missing changes nothing.
                QVERIFY2(actual.contains(line), actual.constData());
                actual.replace(line, "");
            }
            const QByteArray wanted = ReadFile(folder + u"/expected/"_s + name);
            QVERIFY2(actual == wanted,
                     qPrintable(name + u", "_s + zz::test::FirstDifference(actual, wanted)));
        }
    }

    // A rejected table leaves nothing to save: no folder is created, and an earlier data set in
    // the folder stays byte for byte, the archive of the other workbook included.
    void rejectedTableWritesNothing_data()
    {
        QTest::addColumn<bool>("earlierSet");
        QTest::newRow("folder that does not exist: it is not created") << false;
        QTest::newRow("folder holding a complete set: every file stays as it was") << true;
    }

    void rejectedTableWritesNothing()
    {
        QFETCH(bool, earlierSet);
        QTemporaryDir dir;
        const QString full = copyFixture(dir, u"full.xlsx"_s);
        const QString rejected = copyFixture(dir, u"rejected.xlsx"_s);
        const QString out = dir.filePath(u"out"_s);
        QMap<QString, QByteArray> before;
        if (earlierSet) {
            // A real run makes the earlier set, so the folder holds just what the program itself
            // leaves in it.
            QCOMPARE(run(dir, {u"InFile="_s + full, u"OutDir="_s + out}).status, 0);
            for (const QString& name : QDir(out).entryList(QDir::Files))
                before.insert(name, ReadFile(out + u'/' + name));
            // Four data files, the copy of the log and the archive. With fewer files the
            // comparison at the end would prove less than it seems to.
            QCOMPARE(before.size(), 6);
        }

        const ProcessRun result = run(dir, {u"InFile="_s + rejected, u"OutDir="_s + out});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(QDir::toNativeSeparators(rejected) + u": Fehler beim Konvertieren\n"_s),
                 qPrintable(result.err));
        // The folder exists exactly when the earlier run made it; the rejected run must neither
        // create nor remove it.
        QCOMPARE(QFileInfo::exists(out), earlierSet);
        QMap<QString, QByteArray> after;
        if (earlierSet) {
            // Hidden files are listed here but not in the first listing, so a hidden working file
            // left in the folder shows as one too many.
            for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden))
                after.insert(name, ReadFile(out + u'/' + name));
        }
        QCOMPARE(after, before);
        // OutDir= was given, so nothing may appear in the default place beside the workbook
        // either.
        QVERIFY(!QFileInfo::exists(rejected + u".zurezere"_s));
    }

    // A run ends after it began writing the new set: the folder stays byte for byte as it was,
    // an earlier set, its archive and hidden files included, and nothing of the run is left.
    void endedWhileWritingLeavesFolderAsItWas_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("workbook breaks off after 300 rows") << u"damaged"_s;
#ifdef Q_OS_LINUX
        QTest::newRow("SIGTERM while the article file is written") << u"SIGTERM"_s;
#endif
    }

    void endedWhileWritingLeavesFolderAsItWas()
    {
        QFETCH(QString, end);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath(u"out"_s);
        QCOMPARE(run(dir, {u"InFile="_s + copyFixture(dir, u"full.xlsx"_s), u"OutDir="_s + out}).status, 0);
        // Taken after a complete run, with hidden entries included, so it is the exact state the
        // folder has to return to. The next line makes sure that there really is a set to protect.
        const QMap<QString, QByteArray> before = FolderContents(out);
        QVERIFY(before.contains(u"ZUREZERE.001"_s));

        const QString book = dir.filePath(u"Langtext.xlsx"_s);
        if (end == u"damaged"_s) {
            // The rows before the break are converted, and written, before the break is read.
            WriteLongTextWorkbook(book, 2000, 300);
            // The 300 whole rows make about 10 MB of article file, so the run is well into writing
            // when it meets the break.
            const ProcessRun result = run(dir, {u"InFile="_s + book, u"OutDir="_s + out});
            QCOMPARE(result.status, 3);
            QVERIFY2(result.err.startsWith(QDir::toNativeSeparators(book) +
                                           u": Excel konnte nicht gestartet werden!\n"_s),
                     qPrintable(result.err));
        } else {
#ifdef Q_OS_LINUX
            // 20,000 rows make some 660 MB of article file. That keeps the run writing long enough
            // for the signal to reach it in the middle.
            WriteLongTextWorkbook(book, 20000);
            QProcess process;
            zz::test::StartBatch(process, {u"InFile="_s + book, u"OutDir="_s + out}, dir.filePath(u"home"_s),
                                 dir.path());
            QVERIFY(process.waitForStarted());
            const auto writing = [&] {
                // The new article file grows under this hidden name beside the earlier set. Past 1
                // MiB, some 32 rows, the writing is surely under way. A file that does not exist
                // yet has size 0, and a new QFileInfo each time reads the size afresh.
                return QFileInfo(out + u"/.ZUREZERE_save-new.ZUREZERE.001"_s).size() > (1 << 20);
            };
            // Also stops waiting when the program has ended, so a run that fails early is reported
            // by the next line at once and not after the full minute.
            QTRY_VERIFY_WITH_TIMEOUT(writing() || process.state() == QProcess::NotRunning, 60000);
            QVERIFY2(process.state() == QProcess::Running, "the run ended before the signal");
            QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
            QVERIFY(process.waitForFinished(60000));
            // NormalExit means that the program caught the signal and left by itself, after
            // clearing up; killed by the signal, it would count as crashed. The exit code is 128 +
            // 15 = 143.
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 128 + SIGTERM);
#endif
        }
        QCOMPARE(FolderContents(out), before);
    }

    // The article lines of a batch go to disk as they are made, not all held first: 22,000 rows
    // sharing one 32,767-character long text give an article file larger than the whole address
    // space the run may use, and still convert. The archive holds the file whole.
    void longTextRowsNeedNoMemoryOfTheirOwn()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("the address space of a child is limited with setrlimit");
#elif defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves more address space than the limit");
#else
        // 640 MiB are 671,088,640 bytes, while 22,000 texts of 32,767 characters alone come to
        // 720,874,000. Held in memory, the lines could not fit. Lowering the rows or raising the
        // limit has to keep this relation.
        constexpr qint64 kLimit = qint64(640) << 20;
        constexpr int kRows = 22000;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString book = dir.filePath(u"Langtext.xlsx"_s);
        WriteLongTextWorkbook(book, kRows);
        const QString out = dir.filePath(u"out"_s);
        QProcess process;
        // Runs in the child between fork and exec, so the limit holds for the converter and not
        // for the test program. The soft and the hard limit are equal, and the child cannot raise
        // its own again.
        process.setChildProcessModifier([] {
            const rlimit limit{rlim_t(kLimit), rlim_t(kLimit)};
            setrlimit(RLIMIT_AS, &limit);
        });
        QProcessEnvironment environment = zz::test::BatchEnvironment(dir.filePath(u"home"_s));
        // Each thread's own heap would reserve 64 MiB of the address space without using it.
        environment.insert(u"MALLOC_ARENA_MAX"_s, u"2"_s);
        zz::test::StartProcess(process, QStringLiteral(ZZ_ZUREZERE_EXE),
                               {u"InFile="_s + book, u"OutDir="_s + out}, environment, dir.path());
        const ProcessRun result = zz::test::FinishProcess(process, 300000);
        QVERIFY2(result.status == 0, qPrintable(result.err));

        QFile data(out + u"/ZUREZERE.001"_s);
        QVERIFY(data.open(QIODevice::ReadOnly));
        // Makes sure the test shows something: with a file smaller than the limit, a run holding
        // all its lines might succeed as well.
        QVERIFY2(data.size() > kLimit, qPrintable(QString::number(data.size())));
        // Reads the last 200 bytes alone; loading the file whole would cost the test itself the
        // memory this is about.
        QVERIFY(data.seek(data.size() - 200));
        const QByteArray tail = data.read(200);
        // The last article is 100000 + 22000 + 1 = 122001. Its line closing the file shows that
        // the writing went on to the last row.
        QVERIFY2(tail.endsWith("B;N;" + QByteArray::number(100000 + kRows + 1) + ";;;;;;;;;Arma;0;1;;;\r\n"),
                 tail.constData());
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(out + u"/ZUREZERE_Langtext.xlsx.zip"_s).constData(),
                                  ZIP_RDONLY, &error);
        QVERIFY(archive != nullptr);
        zip_stat_t entry;
        zip_stat_init(&entry);
        // The size stored for the entry is that of the unpacked data, so it can be compared with
        // the file without unpacking anything. zip_discard then closes the archive without writing
        // to it.
        QCOMPARE(zip_stat(archive, "ZUREZERE.001", 0, &entry), 0);
        zip_discard(archive);
        QCOMPARE(qint64(entry.size), data.size());
#endif
    }

    // Every message about the workbook goes to standard error beginning with the workbook's
    // path as given, its line breaks as LF alone; the list of missing headings is one line each.
    void messagesNameTheWorkbook_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("messages");
        // A leading line break in an expected text demands that the message starts a line. The
        // middle text also fixes the two missing headings directly below each other, one line
        // each.
        QTest::newRow("rejected table: the missing headings one per line")
            << QStringList{u"InFile=$DIR/full.xlsx"_s, u"MapFile=$DIR/zwei-fehlen.txt"_s} << 1
            << QStringList{
                   u"\n$DIR/full.xlsx: Feldzuordnung ohne Bildschirm nicht möglich: abgebrochen\n"_s,
                   u"\n$DIR/full.xlsx: Tabelle enthält fehlende notwendige Kopfdaten! \nFehlt-A\nFehlt-B\n"_s,
                   u"\n$DIR/full.xlsx: Fehler beim Konvertieren\n"_s};
        // The program is started in the test's folder, so the bare file name finds the workbook
        // there and has to come back in the message without a folder before it.
        QTest::newRow("a relative path is named as given")
            << QStringList{u"rejected.xlsx"_s} << 1
            << QStringList{u"\nrejected.xlsx: Fehler beim Konvertieren\n"_s};
        QTest::newRow("a damaged workbook")
            << QStringList{u"InFile=$DIR/damaged.xlsx"_s, u"OutDir=$DIR/out"_s} << 3
            << QStringList{u"$DIR/damaged.xlsx: Excel konnte nicht gestartet werden!\n"_s};
        QTest::newRow("a save that fails")
            << QStringList{u"InFile=$DIR/full.xlsx"_s, u"OutDir=$DIR/full.xlsx/out"_s} << 3
            << QStringList{u"$DIR/full.xlsx: Excel konnte nicht gestartet werden!\nDer Ausgabeordner "
                           u"$DIR/full.xlsx/out kann nicht angelegt werden"_s};
    }

    void messagesNameTheWorkbook()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, messages);
        QTemporaryDir dir;
        copyFixture(dir, u"full.xlsx"_s);
        copyFixture(dir, u"rejected.xlsx"_s);
        WriteFile(dir.filePath(u"damaged.xlsx"_s), "PK\x03\x04 not a workbook");
        // Headings for the article number and the first description that no workbook has.
        WriteFile(dir.filePath(u"zwei-fehlen.txt"_s), "[Mapping]\n1=Fehlt-A\n2=Fehlt-B\n");
        for (QString& argument : arguments)
            argument.replace(u"$DIR"_s, dir.path());

        const ProcessRun result = run(dir, arguments);
        QCOMPARE(result.status, status);
        QVERIFY2(!result.err.contains(u'\r'), qPrintable(result.err));
        // The line break put in front lets the first message match an expected text that begins
        // with one.
        const QString text = u"\n"_s + result.err;
        // Paths are shown with the system's separators (the texts have no other slashes).
        for (const QString& message : messages) {
            // The copy leaves the row's text as it is. $DIR is filled in first, so that the
            // folder's own slashes are converted together with the rest.
            const QString expected =
                QDir::toNativeSeparators(QString(message).replace(u"$DIR"_s, dir.path()));
            QVERIFY2(text.contains(Shown(expected)), qPrintable(text));
        }
    }

    // The usage message names the program by the file name it was started under.
    // (On Windows the file's name ends in ".exe", and the link of another name is a copy:
    // QFile::link makes a shortcut there, which is no program to start.)
    void usageNamesTheProgram_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");
        const QString suffix = ProgramSuffix();
        // %1 stands for the program file's ending, empty outside Windows, so the rows hold for
        // each system.
        QTest::newRow("started as built") << QString() << u" zurezere%1 InFile=<ExcelDatei> "_s.arg(suffix);
        QTest::newRow("started through a link of another name")
            << u"preiskonverter"_s + suffix << u"\n preiskonverter%1 InFile=<ExcelDatei> "_s.arg(suffix);
    }

    void usageNamesTheProgram()
    {
        QFETCH(QString, link);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        QString program;
        // With no link the program's name stays empty and run() is left to start the program as
        // built.
        if (!link.isEmpty()) {
#ifdef Q_OS_WIN
            QVERIFY(QFile::copy(QStringLiteral(ZZ_ZUREZERE_EXE), dir.filePath(link)));
#else
            QVERIFY(QFile::link(QStringLiteral(ZZ_ZUREZERE_EXE), dir.filePath(link)));
#endif
            program = dir.filePath(link);
        }
        // A workbook that does not exist is the shortest way to the usage message; no fixture is
        // needed.
        const ProcessRun result = run(dir, {u"InFile=fehlt.xlsx"_s}, {}, program);
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(shown), qPrintable(result.err));
        // The name has to come from the file started, so this fixed spelling must not turn up in
        // either row.
        QVERIFY2(!result.err.contains(u"ZureZere.exe"_s), qPrintable(result.err));
    }

    // The ".txt" file beside the workbook is its mapping file unless MapFile= names another.
    void mappingFileBesideWorkbook_data()
    {
        QTest::addColumn<bool>("besideFile");
        QTest::addColumn<QString>("mapFileArgument");
        QTest::addColumn<int>("status");
        QTest::newRow("file beside the workbook is used") << true << QString() << 0;
        // Shows that the workbook's headings are not understood without a mapping. Only because of
        // that can the status tell in the other rows which mapping file was read.
        QTest::newRow("no mapping file: rejected") << false << QString() << 1;
        // "other.txt" sets a product group but maps no heading, so reading it leads to status 1.
        // Status 0 would mean that the file beside the workbook had been used.
        QTest::newRow("MapFile= wins over the file beside") << true << u"MapFile=$DIR/other.txt"_s << 1;
        QTest::newRow("MapFile= alone") << false << u"mapfile=$DIR/other.txt"_s << 1;
        QTest::newRow("MapFile= naming the mapping") << false << u"MapFile=$DIR/good.txt"_s << 0;
    }

    void mappingFileBesideWorkbook()
    {
        QFETCH(bool, besideFile);
        QFETCH(QString, mapFileArgument);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString book = copyFixture(dir, u"mapped.xlsx"_s);
        const QByteArray mapping = ReadFile(DataDir + u"mapped.xlsx.txt"_s);
        if (besideFile)
            WriteFile(book + u".txt"_s, mapping);
        // The same mapping under a name that is not derived from the workbook's, so it takes
        // effect only when MapFile= names it.
        WriteFile(dir.filePath(u"good.txt"_s), mapping);
        WriteFile(dir.filePath(u"other.txt"_s), "[Static]\nHauptwarengruppe=OTH\n");
        QStringList arguments{u"InFile="_s + book};
        if (!mapFileArgument.isEmpty())
            arguments.append(QString(mapFileArgument).replace(u"$DIR"_s, dir.path()));

        QCOMPARE(run(dir, arguments).status, status);
        // Read from the default folder beside the workbook. After a rejected table neither text
        // may be found; after a conversion both must be, the second of them from the mapping file.
        const QByteArray data = ReadFile(book + u".zurezere/ZUREZERE.001"_s);
        // The article line carries the mapping file's main product group.
        QCOMPARE(data.contains("A;N;M-1;"), status == 0);
        QCOMPARE(data.contains(";MAP;"), status == 0);
    }

    // A mapping file that was named, or that lies beside the workbook, and cannot be used stops
    // the run before anything is written: status 3, the file and the cause on standard error.
    void unusableMappingFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("beside"); // beside the workbook instead of MapFile=
        QTest::addColumn<QString>("cause");

        const QString noText = u"Sie ist keine Textdatei: Sie enthält ein NUL-Byte"_s;
        QTest::newRow("MapFile= in UTF-16 without byte-order mark") << u"utf16"_s << false << noText;
        QTest::newRow("MapFile= with one NUL byte") << u"nul"_s << false << noText;
        QTest::newRow("MapFile= over 4 MiB") << u"big"_s << false << u"Sie ist größer als 4 MiB"_s;
        QTest::newRow("MapFile= naming a pipe: no wait for a writer")
            << u"fifo"_s << false << u"Das ist keine gewöhnliche Datei"_s;
        QTest::newRow("MapFile= naming a folder") << u"folder"_s << false << u"Das ist ein Ordner"_s;
        QTest::newRow("MapFile= with heading row 0")
            << u"row0"_s << false
            << u"[Mapping] KopfdatenZeile=„0“: erlaubt ist eine ganze Zahl von 1 bis 255."_s;
        QTest::newRow("beside the workbook with one NUL byte") << u"nul"_s << true << noText;
        QTest::newRow("beside the workbook a folder") << u"folder"_s << true << u"Das ist ein Ordner"_s;
    }

    void unusableMappingFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, beside);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString book = copyFixture(dir, u"mapped.xlsx"_s);
        // For the rows "beside", the file gets the name the program looks for by itself, and no
        // MapFile= is passed further down.
        const QString map = beside ? book + u".txt"_s : dir.filePath(u"map.txt"_s);
        // The fixture's mapping with a list-price divisor, which a silent fallback would lose.
        const QByteArray mapping =
            "[Static]\r\nFaktorLP100=119\r\n" + ReadFile(DataDir + u"mapped.xlsx.txt"_s);
        if (kind == u"utf16"_s) {
            // The encoder writes no byte-order mark unless told to. In this form each ASCII
            // character carries a zero byte, so the file is refused for the same cause as the one
            // with a single NUL byte.
            QStringEncoder utf16(QStringConverter::Utf16LE);
            WriteFile(map, utf16(QString::fromUtf8(mapping)));
        } else if (kind == u"nul"_s) {
            // Adds the character and not a string, so exactly one zero byte follows a mapping that
            // is otherwise usable.
            WriteFile(map, mapping + '\0');
        } else if (kind == u"big"_s) {
            // 5 MiB of semicolons bring the file over the limit of 4 MiB whatever the length of
            // the mapping before them.
            WriteFile(map, mapping + QByteArray(5 << 20, ';'));
        } else if (kind == u"fifo"_s) {
            ZZ_MAKE_PIPE(map);
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkdir(map));
        } else if (kind == u"row0"_s) {
            // As the line is appended, it belongs to the section the fixture ends with; the
            // expected cause names [Mapping].
            WriteFile(map, mapping + "KopfdatenZeile=0\r\n");
        }
        QStringList arguments{u"InFile="_s + book, u"OutDir="_s + dir.filePath(u"out"_s)};
        if (!beside)
            arguments.append(u"MapFile="_s + map);

        const ProcessRun result = run(dir, arguments);
        QCOMPARE(result.status, 3);
        // The path and the cause are looked for separately, and only the cause passes through
        // Shown, as it can hold quotation marks the console's code page lacks.
        QVERIFY2(result.err.contains(u"Die Mapping-Datei "_s + QDir::toNativeSeparators(map) +
                                     u" kann nicht verwendet werden: "_s),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(Shown(cause)), qPrintable(result.err));
        // The output folder was named and could have been created, so its absence shows that the
        // run stopped before it wrote.
        QVERIFY(!QFileInfo::exists(dir.filePath(u"out"_s)));
    }

    // SIGTERM, SIGINT or SIGHUP while LibreOffice reads: LibreOffice ends with everything it
    // started, the converted copy and the profile are gone, and the status is 128 + the signal.
    // After SIGKILL, which leaves them, the next run removes them.
    void endSignalsLeaveNothingBehind_data()
    {
        QTest::addColumn<int>("signal");
#ifndef Q_OS_LINUX
        QTest::newRow("no such signals here") << 0;
#else
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGKILL, then the next run") << int(SIGKILL);
#endif
    }

    void endSignalsLeaveNothingBehind()
    {
#ifndef Q_OS_LINUX
        QSKIP("the stand-in for LibreOffice is a shell script, and its processes are looked up in /proc");
#else
        QFETCH(int, signal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A temporary folder for this run alone: whatever lies in it comes from the program, so
        // its entries can be counted while it runs and must be gone afterwards.
        const QString temp = dir.filePath(u"tmp"_s);
        QVERIFY(QDir().mkpath(temp));
        const QString pids = dir.filePath(u"pids"_s);
        // The stand-in starts a helper of its own, as LibreOffice does, and says when it runs.
        const QString soffice = dir.filePath(u"soffice"_s);
        // The script writes its own process id and that of its helper. It writes them under
        // another name and renames the file, so once the file exists it is complete. `wait` then
        // keeps the script running, as if LibreOffice were still reading.
        WriteFile(
            soffice,
            u"#!/bin/sh\nsleep 300 &\necho $$ $! > '%1.new'\nmv '%1.new' '%1'\nwait\n"_s.arg(pids).toUtf8());
        QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A web page saved as .xls: our .xls reader does not take it, LibreOffice does.
        WriteFile(dir.filePath(u"Preise.xls"_s), "<html><table><tr><td>1</td></tr></table></html>");
        QProcessEnvironment environment = zz::test::BatchEnvironment(dir.filePath(u"home"_s));
        // The program's temporary files follow TMPDIR, and the second variable makes it start the
        // script in place of the LibreOffice installed.
        environment.insert(u"TMPDIR"_s, temp);
        environment.insert(u"ZUREZERE_SOFFICE"_s, soffice);

        QProcess process;
        zz::test::StartProcess(
            process, QStringLiteral(ZZ_ZUREZERE_EXE),
            {u"InFile="_s + dir.filePath(u"Preise.xls"_s), u"OutDir="_s + dir.filePath(u"out"_s)},
            environment, dir.path());
        QVERIFY(process.waitForStarted());
        // The file appears only when the script and its helper both run, which is the moment the
        // signal is meant for.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pids), 60000);
        const QList<QByteArray> ids = ReadFile(pids).trimmed().split(' ');
        QCOMPARE(ids.size(), 2);
        const qint64 standIn = ids[0].toLongLong();
        const qint64 helper = ids[1].toLongLong();
        // The copy and the profile have to exist now; otherwise the empty folder at the end would
        // not show that something was removed.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
        QCOMPARE(process.state(), QProcess::Running); // the signal comes while LibreOffice reads

        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(60000));
        // SIGKILL cannot be caught, so here the program has no chance to clear up and both entries
        // are still there. The script survives as well; the negative process id below ends its
        // whole process group, helper included.
        if (signal == SIGKILL) {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
            ::kill(-static_cast<pid_t>(standIn), SIGKILL); // nothing ended it
            // The next run gets a workbook that does not exist and ends with the usage, status 2.
            // Even so it has to remove what the killed run left, which the check of the temporary
            // folder below confirms.
            QProcess next;
            zz::test::StartProcess(next, QStringLiteral(ZZ_ZUREZERE_EXE), {u"InFile=fehlt.xlsx"_s},
                                   environment, dir.path());
            QCOMPARE(zz::test::FinishProcess(next, 60000).status, 2);
        } else {
            // As with the article file, the program ends by itself with 128 + the signal: 143 for
            // SIGTERM, 130 for SIGINT, 129 for SIGHUP.
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 128 + signal);
        }
        QVERIFY(!zz::test::ProcessRuns(standIn));
        // The helper is a child of the script and not of the program, so it may take a moment
        // longer to disappear; the check is repeated for a while before it fails.
        QTRY_VERIFY(!zz::test::ProcessRuns(helper));
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        // The signal came before there was anything to convert, so no output folder may have been
        // made.
        QVERIFY(!QFileInfo::exists(dir.filePath(u"out"_s)));
#endif
    }
};

// Runs the tests with a QCoreApplication and no graphical one, so this test program needs no
// display either. The include after it is needed because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestBatchMode)
#include "TestBatchMode.moc"

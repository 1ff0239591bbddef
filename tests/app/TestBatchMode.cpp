// The batch mode as scripts see it: the real program, started without a display.
#include "app/BatchMode.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "testsupport/ZipEntries.h"

#include <memory>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using namespace Qt::StringLiterals;
using zz::test::ZipEntries;

namespace {

const QString DataDir = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/app/data/");

struct Result {
    int status = -1;
    QString stderrText;
    QString stdoutText;
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The header line carries the day of the run; golden files hold DDMMYY in its place.
QByteArray MaskDate(QByteArray bytes)
{
    static const QRegularExpression header(u"(^|\n)V \\d{6}"_s);
    QString text = QString::fromLatin1(bytes);
    text.replace(header, u"\\1V DDMMYY"_s);
    return text.toLatin1();
}

QStringList EntryNames(const QString& path)
{
    QStringList names;
    for (const auto& entry : ZipEntries(path))
        names.append(entry.first);
    return names;
}

} // namespace

class TestBatchMode : public QObject {
    Q_OBJECT

private:
    // Runs the program in `dir` with a settings store of its own there (config text, may be empty).
    Result run(const QTemporaryDir& dir, const QStringList& arguments, const QByteArray& config = {},
               const QString& program = QStringLiteral(ZZ_ZUREZERE_EXE))
    {
        const QString home = dir.filePath(u"home"_s);
        QDir().mkpath(home + u"/cfg"_s);
        if (!config.isEmpty())
            WriteFile(home + u"/cfg/ZUV/Zurezere.conf"_s, config);
        QProcess process;
        process.setProcessEnvironment(zz::test::BatchEnvironment(home));
        process.setWorkingDirectory(dir.path());
        process.start(program, arguments);
        Result result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        result.stderrText = QString::fromLocal8Bit(process.readAllStandardError());
        result.stdoutText = QString::fromLocal8Bit(process.readAllStandardOutput());
        return result;
    }

    static QString copyFixture(const QTemporaryDir& dir, const QString& name)
    {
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
        QTest::newRow("first match counts") << QStringList{u"x"_s, u"InFile=1"_s, u"InFile=2"_s} << u"1"_s;
        QTest::newRow("name without =") << QStringList{u"InFile"_s} << QString();
        QTest::newRow("name continued before =") << QStringList{u"InFileX=a"_s} << QString();
        QTest::newRow("empty value") << QStringList{u"InFile="_s} << QString();
        QTest::newRow("cut to 255 before trimming")
            << QStringList{u"InFile="_s + QString(254, u'a') + u" b"_s} << QString(254, u'a');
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
        QTest::newRow("no display") << QStringList{} << true;
        QTest::newRow("X11") << QStringList{u"DISPLAY=:0"_s} << false;
        QTest::newRow("Wayland") << QStringList{u"WAYLAND_DISPLAY=wayland-0"_s} << false;
        QTest::newRow("offscreen platform with a display")
            << QStringList{u"DISPLAY=:0"_s, u"QT_QPA_PLATFORM=offscreen"_s} << true;
        QTest::newRow("other platform") << QStringList{u"DISPLAY=:0"_s, u"QT_QPA_PLATFORM=xcb"_s} << false;
    }

    void headless()
    {
        QFETCH(QStringList, variables);
        QFETCH(bool, headless);
        QProcessEnvironment env;
        for (const QString& variable : variables)
            env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        QCOMPARE(zz::BatchMode::IsHeadless(env), headless);
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outDir"); // relative to the folder; empty: none expected
        QTest::addColumn<QString>("stderrHas");

        QTest::newRow("plain argument: folder beside the workbook")
            << QStringList{u"$DIR/full.xlsx"_s} << 0 << u"full.xlsx.zurezere"_s << QString();
        QTest::newRow("names in lower case")
            << QStringList{u"infile=$DIR/full.xlsx"_s, u"outdir=$DIR/out"_s} << 0 << u"out"_s << QString();
        QTest::newRow("names in capitals, folder several levels deep")
            << QStringList{u"INFILE=$DIR/full.xlsx"_s, u"OUTDIR=$DIR/a/b/c"_s, u"MAPFILE=$DIR/none.txt"_s}
            << 0 << u"a/b/c"_s << QString();
        QTest::newRow("value padded with blanks")
            << QStringList{u"InFile=  $DIR/full.xlsx  "_s, u"OutDir= $DIR/out "_s} << 0 << u"out"_s
            << QString();
        QTest::newRow("first of two InFile= counts")
            << QStringList{u"InFile=$DIR/full.xlsx"_s, u"InFile=$DIR/fehlt.xlsx"_s, u"OutDir=$DIR/out"_s} << 0
            << u"out"_s << QString();
        QTest::newRow("blank before = is no name: usage") << QStringList{u"InFile =$DIR/full.xlsx"_s} << 2
                                                          << QString() << u" InFile=InFile =$DIR/full.xlsx"_s;
        QTest::newRow("only OutDir: the argument is taken as the workbook")
            << QStringList{u"OutDir=$DIR/out"_s} << 2 << QString()
            << u" InFile=OutDir=$DIR/out\n OutDir=$DIR/out"_s;
        QTest::newRow("empty InFile=")
            << QStringList{u"InFile="_s} << 2 << QString() << u" InFile=InFile=\n"_s;
        QTest::newRow("missing workbook")
            << QStringList{u"InFile=$DIR/fehlt.xlsx"_s} << 2 << QString()
            << u"Falsche Commandline Parameter!\nFormat:\n zurezere InFile=<ExcelDatei> "
               u"[OutDir=<Ausgabeverzeichnis>] "
               u"[MapFile=<Feldmappingdatei>] \n InFile=$DIR/fehlt.xlsx\n OutDir=\n MapFile=\n"_s;
        QTest::newRow("a folder is no workbook")
            << QStringList{u"$DIR"_s} << 2 << QString() << u" InFile=$DIR\n"_s;
        QTest::newRow("no workbook but a damaged file: status 3 with the cause")
            << QStringList{u"InFile=$DIR/damaged.xlsx"_s, u"OutDir=$DIR/out"_s} << 3 << QString()
            << u"Excel konnte nicht gestartet werden!\n"_s;
        QTest::newRow("output folder cannot be created: status 3 naming the file")
            << QStringList{u"InFile=$DIR/full.xlsx"_s, u"OutDir=$DIR/full.xlsx/out"_s} << 3 << QString()
            << u"Excel konnte nicht gestartet werden!\nDie Datei $DIR/full.xlsx/out/ZUREZERE.001"_s;
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, outDir);
        QFETCH(QString, stderrHas);
        QTemporaryDir dir;
        copyFixture(dir, u"full.xlsx"_s);
        WriteFile(dir.filePath(u"damaged.xlsx"_s), "PK\x03\x04 not a workbook");
        for (QString& argument : arguments)
            argument.replace(u"$DIR"_s, dir.path());

        const Result result = run(dir, arguments);
        QCOMPARE(result.status, status);
        if (!stderrHas.isEmpty())
            QVERIFY2(result.stderrText.contains(QString(stderrHas).replace(u"$DIR"_s, dir.path())),
                     qPrintable(result.stderrText));
        if (!outDir.isEmpty()) {
            QVERIFY(QFile::exists(dir.filePath(outDir + u"/ZUREZERE.001"_s)));
            QVERIFY(QFile::exists(dir.filePath(outDir + u"/ZUREZERE_full.xlsx.zip"_s)));
        }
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
        QTest::newRow("-h as --help, further arguments ignored")
            << QStringList{u"-h"_s, u"$DIR/full.xlsx"_s} << 0 << u"InFile=<ExcelDatei>"_s << QString();
        QTest::newRow("--version: program and version")
            << QStringList{u"--version"_s} << 0 << u"zurezere (ZUREZERE 4.0 Konverter) " ZZ_VERSION "\n"_s
            << QString();
        QTest::newRow("--open with a workbook but no display: status 2, no batch")
            << QStringList{u"--open"_s, u"$DIR/full.xlsx"_s} << 2 << QString()
            << u"Die Option --open braucht eine Anzeige"_s;
        QTest::newRow("--open with two workbooks: status 2")
            << QStringList{u"--open"_s, u"$DIR/full.xlsx"_s, u"$DIR/full.xlsx"_s} << 2 << QString()
            << u"höchstens eine Arbeitsmappe"_s;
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

        const Result result = run(dir, arguments);
        QCOMPARE(result.status, status);
        if (stdoutHas.isEmpty())
            QCOMPARE(result.stdoutText, QString());
        else
            QVERIFY2(result.stdoutText.contains(stdoutHas), qPrintable(result.stdoutText));
        if (stderrHas.isEmpty())
            QCOMPARE(result.stderrText, QString());
        else
            QVERIFY2(result.stderrText.contains(stderrHas), qPrintable(result.stderrText));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{u"full.xlsx"_s, u"home"_s}));
    }

    // Every byte of every file of a small full data set, and the archive's entries, per code page.
    void goldenDataSet_data()
    {
        QTest::addColumn<QString>("folder");
        QDirIterator it(DataDir + u"golden"_s, QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString folder = it.next();
            QTest::newRow(qPrintable(QFileInfo(folder).fileName())) << folder;
        }
    }

    void goldenDataSet()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString book = copyFixture(dir, u"full.xlsx"_s);
        const Result result = run(dir, {u"InFile="_s + book, u"OutDir="_s + dir.filePath(u"out"_s)},
                                  ReadAll(folder + u"/Zurezere.conf"_s));
        QCOMPARE(result.status, 0);

        const QStringList dataFiles{u"ZUREZERE.RAB"_s, u"DATPREIS.001"_s, u"ZUREZERE.001"_s,
                                    u"ZUREZERE.WRG"_s};
        for (const QString& name : dataFiles + QStringList{u"PlexaZUREZERE4Konverter.LOG"_s})
            QCOMPARE(MaskDate(ReadAll(dir.filePath(u"out/"_s + name))), ReadAll(folder + u'/' + name));
        QCOMPARE(QDir(dir.filePath(u"out"_s)).entryList(QDir::Files, QDir::Name),
                 (QStringList{u"DATPREIS.001"_s, u"PlexaZUREZERE4Konverter.LOG"_s, u"ZUREZERE.001"_s,
                              u"ZUREZERE.RAB"_s, u"ZUREZERE.WRG"_s, u"ZUREZERE_full.xlsx.zip"_s}));
        // The archive holds the data files in the order they were added, unchanged.
        const auto entries = ZipEntries(dir.filePath(u"out/ZUREZERE_full.xlsx.zip"_s));
        QCOMPARE(EntryNames(dir.filePath(u"out/ZUREZERE_full.xlsx.zip"_s)), dataFiles);
        for (const auto& [name, bytes] : entries)
            QCOMPARE(bytes, ReadAll(dir.filePath(u"out/"_s + name)));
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
            QCOMPARE(run(dir, {u"InFile="_s + full, u"OutDir="_s + out}).status, 0);
            for (const QString& name : QDir(out).entryList(QDir::Files))
                before.insert(name, ReadAll(out + u'/' + name));
            QCOMPARE(before.size(), 6);
        }

        const Result result = run(dir, {u"InFile="_s + rejected, u"OutDir="_s + out});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.stderrText.contains(rejected + u": Fehler beim Konvertieren\n"_s),
                 qPrintable(result.stderrText));
        QCOMPARE(QFileInfo::exists(out), earlierSet);
        QMap<QString, QByteArray> after;
        if (earlierSet) {
            for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden))
                after.insert(name, ReadAll(out + u'/' + name));
        }
        QCOMPARE(after, before);
        QVERIFY(!QFileInfo::exists(rejected + u".zurezere"_s));
    }

    // Every message about the workbook goes to standard error beginning with the workbook's
    // path as given, its line breaks as LF alone; the list of missing headings is one line each.
    void messagesNameTheWorkbook_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("rejected table: the missing headings one per line")
            << QStringList{u"InFile=$DIR/full.xlsx"_s, u"MapFile=$DIR/zwei-fehlen.txt"_s} << 1
            << QStringList{
                   u"\n$DIR/full.xlsx: Feldzuordnung ohne Bildschirm nicht möglich: abgebrochen\n"_s,
                   u"\n$DIR/full.xlsx: Tabelle enthält fehlende notwendige Kopfdaten! \nFehlt-A\nFehlt-B\n"_s,
                   u"\n$DIR/full.xlsx: Fehler beim Konvertieren\n"_s};
        QTest::newRow("a relative path is named as given")
            << QStringList{u"rejected.xlsx"_s} << 1
            << QStringList{u"\nrejected.xlsx: Fehler beim Konvertieren\n"_s};
        QTest::newRow("a damaged workbook")
            << QStringList{u"InFile=$DIR/damaged.xlsx"_s, u"OutDir=$DIR/out"_s} << 3
            << QStringList{u"$DIR/damaged.xlsx: Excel konnte nicht gestartet werden!\n"_s};
        QTest::newRow("a save that fails")
            << QStringList{u"InFile=$DIR/full.xlsx"_s, u"OutDir=$DIR/full.xlsx/out"_s} << 3
            << QStringList{u"$DIR/full.xlsx: Excel konnte nicht gestartet werden!\nDie Datei "
                           u"$DIR/full.xlsx/out/ZUREZERE.001"_s};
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

        const Result result = run(dir, arguments);
        QCOMPARE(result.status, status);
        QVERIFY2(!result.stderrText.contains(u'\r'), qPrintable(result.stderrText));
        const QString text = u"\n"_s + result.stderrText;
        for (const QString& message : messages)
            QVERIFY2(text.contains(QString(message).replace(u"$DIR"_s, dir.path())), qPrintable(text));
    }

    // The usage message names the program by the file name it was started under.
    void usageNamesTheProgram_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");
        QTest::newRow("started as built") << QString() << u" zurezere InFile=<ExcelDatei> "_s;
        QTest::newRow("started through a link of another name")
            << u"preiskonverter"_s << u"\n preiskonverter InFile=<ExcelDatei> "_s;
    }

    void usageNamesTheProgram()
    {
        QFETCH(QString, link);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        QString program = QStringLiteral(ZZ_ZUREZERE_EXE);
        if (!link.isEmpty()) {
            QVERIFY(QFile::link(program, dir.filePath(link)));
            program = dir.filePath(link);
        }
        const Result result = run(dir, {u"InFile=fehlt.xlsx"_s}, {}, program);
        QCOMPARE(result.status, 2);
        QVERIFY2(result.stderrText.contains(shown), qPrintable(result.stderrText));
        QVERIFY2(!result.stderrText.contains(u"ZureZere.exe"_s), qPrintable(result.stderrText));
    }

    // The ".txt" file beside the workbook is its mapping file unless MapFile= names another.
    void mappingFileBesideWorkbook_data()
    {
        QTest::addColumn<bool>("besideFile");
        QTest::addColumn<QString>("mapFileArgument");
        QTest::addColumn<int>("status");
        QTest::newRow("file beside the workbook is used") << true << QString() << 0;
        QTest::newRow("no mapping file: rejected") << false << QString() << 1;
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
        const QByteArray mapping = ReadAll(DataDir + u"mapped.xlsx.txt"_s);
        if (besideFile)
            WriteFile(book + u".txt"_s, mapping);
        WriteFile(dir.filePath(u"good.txt"_s), mapping);
        WriteFile(dir.filePath(u"other.txt"_s), "[Static]\nHauptwarengruppe=OTH\n");
        QStringList arguments{u"InFile="_s + book};
        if (!mapFileArgument.isEmpty())
            arguments.append(QString(mapFileArgument).replace(u"$DIR"_s, dir.path()));

        QCOMPARE(run(dir, arguments).status, status);
        const QByteArray data = ReadAll(book + u".zurezere/ZUREZERE.001"_s);
        // The article line carries the mapping file's main product group.
        QCOMPARE(data.contains("A;N;M-1;"), status == 0);
        QCOMPARE(data.contains(";MAP;"), status == 0);
    }
};

QTEST_GUILESS_MAIN(TestBatchMode)
#include "TestBatchMode.moc"

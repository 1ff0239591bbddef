// The window's module as the program finds and loads it: a copy of the real program in a folder of
// its own, with or without the module in the places it looks, and the libraries a batch loads.
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using zz::test::ProcessRun;

namespace {

#ifdef Q_OS_WIN
const QString ModuleName = u"zurezere-window.dll"_s;
const QString ProgramName = u"zurezere.exe"_s;
#else
const QString ModuleName = u"zurezere-window.so"_s;
const QString ProgramName = u"zurezere"_s;
#endif
const QString Workbook = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/app/data/full.xlsx");
const QByteArray NotALibrary = "Dies ist keine Bibliothek, nur ein Text an der Stelle des Fensters.\n";

// Where a module file is put for a row.
enum class Place { Nowhere, BesideProgram, InstalledFolder, WorkingFolder };

// The environment of a start that shows the window: a display is named (never connected to
// when the module is missing) and nothing asks for the offscreen platform.
QProcessEnvironment WindowEnvironment(const QString& home)
{
    QProcessEnvironment env = zz::test::BatchEnvironment(home);
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.insert(u"DISPLAY"_s, u":9999"_s);
    return env;
}

} // namespace

Q_DECLARE_METATYPE(Place)

class TestWindowModule : public QObject {
    Q_OBJECT

    // The program copied into <dir>/bin, with nothing beside it.
    static QString CopyProgram(const QTemporaryDir& dir)
    {
        const QString program = dir.filePath(u"bin/"_s + ProgramName);
        if (!QDir().mkpath(dir.filePath(u"bin"_s)) || !QFile::copy(QStringLiteral(ZZ_ZUREZERE_EXE), program))
            return QString();
        return program;
    }

    static QString PlaceOf(const QTemporaryDir& dir, Place place)
    {
        switch (place) {
        case Place::BesideProgram:
            return dir.filePath(u"bin/"_s + ModuleName);
        case Place::InstalledFolder:
            return QDir::cleanPath(dir.filePath(u"bin/" ZZ_WINDOW_MODULE_FROM_PROGRAM "/"_s + ModuleName));
        case Place::WorkingFolder:
            return dir.filePath(u"work/"_s + ModuleName);
        case Place::Nowhere:
            break;
        }
        return QString();
    }

private Q_SLOTS:
    // The module in each of its places, missing, or no library: the window runs, or a German
    // message names the file and the cause and the program ends with status 3 ("Failed").
    void findsAndLoadsTheModule_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("realModule"); // else a text file in its place
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // a part of standard error; $BIN the program's folder

#ifndef Q_OS_WIN
        // With a display, the window's first show runs the batch of a command line and ends, with
        // no window shown, so these runs end by themselves. (On Windows a command line with a
        // workbook started from a console is the batch, without the window.)
        const QStringList batch{u"-platform"_s, u"offscreen"_s, u"InFile=$DIR/work/full.xlsx"_s,
                                u"OutDir=$DIR/out"_s};
        QTest::newRow("module beside the program: the window runs")
            << Place::BesideProgram << true << batch << 0 << QString();
        QTest::newRow("module in the installation's library folder: the window runs")
            << Place::InstalledFolder << true << batch << 0 << QString();
        QTest::newRow("no module anywhere: both places named")
            << Place::Nowhere << false << QStringList() << 3
            << u"Das Programmfenster lässt sich nicht öffnen: weder $BIN/"_s + ModuleName + u" noch "_s;
        QTest::newRow("a module only in the working folder is never loaded")
            << Place::WorkingFolder << true << QStringList() << 3
            << u"Das Programmfenster lässt sich nicht öffnen: weder $BIN/"_s + ModuleName + u" noch "_s;
        const QString noLibrary = u"lässt sich nicht laden: die Datei ist keine ladbare Bibliothek."_s;
#else
        QTest::newRow("no module beside the program: its place named")
            << Place::Nowhere << false << QStringList() << 3
            << u"Das Programmfenster lässt sich nicht öffnen: $BIN\\"_s + ModuleName +
                   u" ist nicht vorhanden."_s;
        QTest::newRow("a module only in the working folder is never loaded")
            << Place::WorkingFolder << true << QStringList() << 3
            << u"Das Programmfenster lässt sich nicht öffnen: $BIN\\"_s + ModuleName +
                   u" ist nicht vorhanden."_s;
        const QString noLibrary = u"lässt sich nicht laden: die Datei ist keine ladbare 64-Bit-DLL."_s;
#endif
        QTest::newRow("a text file in the module's place")
            << Place::BesideProgram << false << QStringList() << 3 << ModuleName + u' ' + noLibrary;
        QTest::newRow("--version needs no module")
            << Place::Nowhere << false << QStringList{u"--version"_s} << 0 << QString();
    }

    void findsAndLoadsTheModule()
    {
        QFETCH(Place, place);
        QFETCH(bool, realModule);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = CopyProgram(dir);
        QVERIFY(!program.isEmpty());
        QVERIFY(QDir().mkpath(dir.filePath(u"work"_s)));
        QVERIFY(QFile::copy(Workbook, dir.filePath(u"work/full.xlsx"_s)));
        if (place != Place::Nowhere) {
            const QString path = PlaceOf(dir, place);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            if (realModule)
                QVERIFY(QFile::copy(QStringLiteral(ZZ_WINDOW_MODULE_FILE), path));
            else
                zz::test::WriteFile(path, NotALibrary);
        }
        for (QString& argument : arguments)
            argument.replace(u"$DIR"_s, dir.path());

        const ProcessRun run = zz::test::RunProcess(
            program, arguments, WindowEnvironment(dir.filePath(u"home"_s)), dir.filePath(u"work"_s));
        QVERIFY2(run.status == status, qPrintable(u"status %1: %2"_s.arg(run.status).arg(run.err)));
        if (message.isEmpty()) {
            QVERIFY2(!run.err.contains(u"Programmfenster"_s), qPrintable(run.err));
        } else {
            message.replace(u"$BIN"_s, QDir::toNativeSeparators(dir.filePath(u"bin"_s)));
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
        }
        if (status == 0 && !arguments.isEmpty() && arguments.first() == u"-platform"_s)
            QVERIFY2(QFileInfo(dir.filePath(u"out/ZUREZERE.001"_s)).size() > 0, qPrintable(run.err));
    }

    // Which libraries a start loads, as the dynamic loader reports them: a batch without a
    // display none of the window's, a start with a display the module and Qt Widgets.
    void batchLoadsNoWindowLibrary_data()
    {
#ifndef Q_OS_LINUX
        QSKIP("the libraries a start loads are read from glibc's loader (LD_DEBUG)");
#endif
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM
        QTest::addColumn<bool>("window");
        QTest::newRow("no display at all: the batch") << QString() << QString() << false;
        QTest::newRow("QT_QPA_PLATFORM=offscreen with a display: the batch")
            << u":9999"_s << u"offscreen"_s << false;
        QTest::newRow("a display: the window's module runs the batch") << u":9999"_s << QString() << true;
    }

    void batchLoadsNoWindowLibrary()
    {
#ifdef Q_OS_LINUX
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(bool, window);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcessEnvironment env = zz::test::BatchEnvironment(dir.filePath(u"home"_s));
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            env.remove(name);
        if (!display.isEmpty())
            env.insert(u"DISPLAY"_s, display);
        if (!platform.isEmpty())
            env.insert(u"QT_QPA_PLATFORM"_s, platform);
        env.insert(u"LD_DEBUG"_s, u"libs"_s);
        env.insert(u"LD_DEBUG_OUTPUT"_s, dir.filePath(u"ld"_s));
        QStringList arguments{u"InFile="_s + Workbook, u"OutDir="_s + dir.filePath(u"out"_s)};
        if (window)
            arguments = QStringList{u"-platform"_s, u"offscreen"_s} + arguments;
        const ProcessRun run =
            zz::test::RunProcess(QStringLiteral(ZZ_ZUREZERE_EXE), arguments, env, dir.path());
        QVERIFY2(run.status == 0, qPrintable(u"status %1: %2"_s.arg(run.status).arg(run.err)));

        // One file per process: ld.<pid>.
        QString loaded;
        for (const QString& name : QDir(dir.path()).entryList({u"ld.*"_s}, QDir::Files))
            loaded += QString::fromLocal8Bit(zz::test::ReadFile(dir.filePath(name)));
        QVERIFY2(loaded.contains(u"libQt6Core.so"_s), "the loader reported nothing");
        for (const QString& library : {u"libQt6Widgets.so"_s, u"libQt6Gui.so"_s, ModuleName})
            QVERIFY2(loaded.contains(library) == window, qPrintable(library));
#endif
    }
};

QTEST_GUILESS_MAIN(TestWindowModule)
#include "TestWindowModule.moc"

// How the arguments choose between the window, the batch, a desktop start and the answers on the
// terminal.
#include "app/StartOptions.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

class TestStartOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the arguments without a program name, whether a display is absent, and the
    // three results expected from them. The mode is carried as an int, so a mismatch is reported
    // as a number.
    void modes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("headless");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("batchArguments");
        QTest::addColumn<QString>("workbook");

        // The space and the umlaut check that a path comes back unchanged as one argument.
        const QString book = u"/home/ich/Preisliste Müller.xlsx"_s;
        QTest::newRow("no arguments: the window")
            << QStringList() << false << int(StartOptions::Window) << QStringList() << QString();
        QTest::newRow("a plain workbook stays a batch")
            << QStringList{book} << false << int(StartOptions::Batch) << QStringList{book} << QString();
        // The spaces around a.xlsx must survive: this step hands batch arguments on as they came
        // and does not trim them.
        QTest::newRow("the named arguments stay a batch, untouched")
            << QStringList{u"InFile= a.xlsx "_s, u"OutDir=out"_s} << true << int(StartOptions::Batch)
            << QStringList{u"InFile= a.xlsx "_s, u"OutDir=out"_s} << QString();
        QTest::newRow("--help") << QStringList{u"--help"_s} << false << int(StartOptions::Help)
                                << QStringList() << QString();
        QTest::newRow("-h without a display")
            << QStringList{u"-h"_s} << true << int(StartOptions::Help) << QStringList() << QString();
        // The first argument decides. The workbook behind --help is dropped and shows up neither
        // as a batch argument nor as the workbook.
        QTest::newRow("--help before other arguments still helps")
            << QStringList{u"--help"_s, book} << false << int(StartOptions::Help) << QStringList()
            << QString();
        QTest::newRow("--version") << QStringList{u"--version"_s} << true << int(StartOptions::Version)
                                   << QStringList() << QString();
        // Position counts: the same --help in second place is passed on to the batch with the
        // rest.
        QTest::newRow("an option after the first argument is a batch argument")
            << QStringList{u"InFile=a.xlsx"_s, u"--help"_s} << false << int(StartOptions::Batch)
            << QStringList{u"InFile=a.xlsx"_s, u"--help"_s} << QString();
        QTest::newRow("an option in other case is a batch argument")
            << QStringList{u"--HELP"_s} << false << int(StartOptions::Batch) << QStringList{u"--HELP"_s}
            << QString();
        // The folder prefix makes the text differ from the option, which gives such a file a way
        // to be named.
        QTest::newRow("a workbook named like an option, given with its folder")
            << QStringList{u"./--help"_s} << false << int(StartOptions::Batch) << QStringList{u"./--help"_s}
            << QString();
        QTest::newRow("desktop start with a workbook: the window opens it, no batch")
            << QStringList{u"--open"_s, book} << false << int(StartOptions::Open) << QStringList() << book;
        QTest::newRow("desktop start from the menu without a workbook: the plain window")
            << QStringList{u"--open"_s} << false << int(StartOptions::Open) << QStringList() << QString();
        // What follows the equals sign is the workbook, so both spellings of the option lead to
        // the same result.
        QTest::newRow("--open=FILE") << QStringList{u"--open="_s + book} << false << int(StartOptions::Open)
                                     << QStringList() << book;
        QTest::newRow("--open with a workbook that looks like a batch argument is still a file")
            << QStringList{u"--open"_s, u"InFile=x.xlsx"_s} << false << int(StartOptions::Open)
            << QStringList() << u"InFile=x.xlsx"_s;
        // A missing display alone is no error for --open. It becomes one in the next row, where
        // there is a workbook to show.
        QTest::newRow("--open without a display and without a workbook: as no arguments")
            << QStringList{u"--open"_s} << true << int(StartOptions::Open) << QStringList() << QString();
        // The workbook is still reported although the mode is Invalid. With two workbooks, as in
        // the rows below, it stays empty.
        QTest::newRow("--open without a display cannot open a workbook")
            << QStringList{u"--open"_s, book} << true << int(StartOptions::Invalid) << QStringList() << book;
        QTest::newRow("--open with two workbooks")
            << QStringList{u"--open"_s, book, u"b.xlsx"_s} << false << int(StartOptions::Invalid)
            << QStringList() << QString();
        QTest::newRow("--open= with a second workbook")
            << QStringList{u"--open=a.xlsx"_s, u"b.xlsx"_s} << false << int(StartOptions::Invalid)
            << QStringList() << QString();
        // --openall begins with --open but is neither that word nor followed by an equals sign, so
        // a test of the prefix alone would get this row wrong.
        QTest::newRow("a longer option is no --open")
            << QStringList{u"--openall"_s} << false << int(StartOptions::Batch) << QStringList{u"--openall"_s}
            << QString();
    }

    void modes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, headless);
        QFETCH(int, mode);
        QFETCH(QStringList, batchArguments);
        QFETCH(QString, workbook);

        // The display state is passed in, not looked up, so rows for both cases run on the same
        // machine.
        const StartOptions start(arguments, headless);
        QCOMPARE(int(start.mode()), mode);
        QCOMPARE(start.batchArguments(), batchArguments);
        QCOMPARE(start.workbook(), workbook);
        // Derived from the expected mode, so the rows need no extra column: Help, Version and
        // Invalid are answered on the terminal, while Window, Batch and Open are not.
        const bool onTerminal =
            mode == StartOptions::Help || mode == StartOptions::Version || mode == StartOptions::Invalid;
        QCOMPARE(start.answersOnTerminal(), onTerminal);
        // An error text must be there exactly when the mode is Invalid. A text in another mode
        // fails the row just as a missing one does.
        QCOMPARE(start.error().isEmpty(), mode != StartOptions::Invalid);
    }
};

} // namespace zz

// Runs without a GUI application object, so the test needs no display even for the rows that
// expect a window.
QTEST_GUILESS_MAIN(zz::TestStartOptions)
#include "TestStartOptions.moc"

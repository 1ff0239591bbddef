// Long use and hard ends: one window converting and saving many workbooks in a row, two batch
// processes writing into one monthly log at the same time, and a batch run killed while it saves.
#include "app/gui/F_ZurezereMain.h"
#include "app/gui/FileChooser.h"
#include "app/gui/MessageBox.h"
#include "import/FieldCatalogue.h"
#include "settings/ZurezereSettings.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "testsupport/ZipEntries.h"

#include <array>
#include <memory>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <zip.h>

using namespace Qt::StringLiterals;
using zz::test::ReadFile;
using zz::test::ZipEntries;

namespace zz {

namespace {

const QString DataDir = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/app/data/");
const QStringList DataFiles{u"ZUREZERE.RAB"_s, u"DATPREIS.001"_s, u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s};
const QString LogCopy = u"PlexaZUREZERE4Konverter.LOG"_s;

// The files the process has open, sorted: regular files only, the toolkit's own left out (fonts
// and their caches, which it opens the first time some text needs a face, and anything below
// /usr). Sockets, pipes and event descriptors belong to the toolkit and the system; a workbook,
// an output file or a log file left open is what this looks for.
QStringList OpenFileDescriptors()
{
    const QDir fds(u"/proc/self/fd"_s);
    QStringList targets;
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        // A file replaced or removed while open reads "<path> (deleted)".
        const bool deleted = target.endsWith(u" (deleted)"_s);
        if ((!deleted && !QFileInfo(target).isFile()) || target.startsWith(u"/usr/"_s) ||
            target.startsWith(u"/proc/"_s) || target.contains(u"/fonts/"_s) ||
            target.contains(u"/fontconfig/"_s))
            continue;
        targets.append(target);
    }
    targets.sort();
    return targets;
}

} // namespace

class TestReliability : public QObject {
    Q_OBJECT

    QTemporaryDir m_shared; // the generated workbook and the runs that serve as reference
    QString m_bigBook;      // ~20,000 articles, so that saving takes a while
    QString m_bigReference; // the output folder of an uninterrupted run of it

    // Converts `book` into `out` with the build's program; its exit status.
    static int Convert(const QString& home, const QString& book, const QString& out)
    {
        return test::RunBatch({u"InFile="_s + book, u"OutDir="_s + out}, home, {}, {}, 300000).status;
    }

    // Every file under a final name in `out` equals the one in `reference`; every other file is
    // one of a save's own files, named so that it cannot be taken for a user's.
    static void VerifyOnlyCompleteFiles(const QString& out, const QString& reference, const QString& archive)
    {
        static const QRegularExpression temporary(u"^\\.ZUREZERE_(save[-.]|pack-)"_s);
        const QStringList names = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            const QString path = out + u'/' + name;
            if (DataFiles.contains(name)) {
                QVERIFY2(test::MaskHeaderDate(test::ReadFile(path)) ==
                             test::MaskHeaderDate(test::ReadFile(reference + u'/' + name)),
                         qPrintable(name + u" is incomplete"_s));
            } else if (name == LogCopy) {
                QVERIFY2(test::ReadFile(path) == test::ReadFile(reference + u'/' + name),
                         qPrintable(name + u" is incomplete"_s));
            } else if (name == archive) {
                const auto entries = ZipEntries(path);
                QVERIFY2(entries == ZipEntries(reference + u'/' + name),
                         qPrintable(name + u" is incomplete"_s));
            } else {
                QVERIFY2(temporary.match(name).hasMatch(), qPrintable(u"unexpected file "_s + name));
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_shared.isValid());
        QVERIFY(QFile::exists(QStringLiteral(ZZ_ZUREZERE_EXE)));
        m_bigBook = m_shared.filePath(u"Grossliste.xlsx"_s);
        const test::ProcessRun generator =
            test::RunProcess(u"/usr/bin/python3"_s,
                             {QStringLiteral(ZZ_SOURCE_DIR "/bench/gen_pricelist.py"), u"20000"_s, m_bigBook},
                             QProcessEnvironment::systemEnvironment());
#ifdef Q_OS_WIN
        if (generator.status == -1)
            QSKIP("the price list generator is a Python program of the build machine, which Windows cannot "
                  "start");
#endif
        QVERIFY2(generator.status != -1, "the price list generator did not end");
        if (generator.status != 0 || !QFile::exists(m_bigBook))
            QSKIP("the price list generator needs python3 with xlsxwriter");
        m_bigReference = m_shared.filePath(u"reference-big"_s);
        QCOMPARE(Convert(m_shared.filePath(u"home"_s), m_bigBook, m_bigReference), 0);
        QVERIFY(ZipEntries(m_bigReference + u"/ZUREZERE_Grossliste.xlsx.zip"_s).size() == 4);
    }

    // One window converts and saves workbook after workbook: the files it opens are closed again.
    void windowClosesItsFilesOverManyRuns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ZurezereSettings settings(
            std::make_unique<QSettings>(dir.filePath(u"settings.ini"_s), QSettings::IniFormat), u"Inhaber"_s);
        settings.FormCreate();
        // The same workbook under other names, each saved into one folder (the earlier set is replaced).
        QStringList books;
        for (int i = 0; i < 3; ++i) {
            books.append(dir.filePath(u"Liste%1.xlsx"_s.arg(i)));
            QVERIFY(QFile::copy(DataDir + u"full.xlsx"_s, books.last()));
        }
        const QString folder = dir.filePath(u"out"_s);
        QStringList problems;
        MessageBox::setAnswererForTesting(
            [&](QMessageBox::Icon icon, const QString&, const QString& text, QMessageBox::StandardButtons) {
                if (icon != QMessageBox::Warning) // the question before replacing the earlier set
                    problems.append(text);
                return QMessageBox::Yes;
            });
        FileChooser::setDirectoryAnswererForTesting([&](const QString&) { return folder; });
        const auto restore = qScopeGuard([] {
            MessageBox::setAnswererForTesting(nullptr);
            FileChooser::setDirectoryAnswererForTesting(nullptr);
        });
        TForm_ZurezereMain window(settings);
        window.reporter().setFieldMappingAnswererForTesting(
            [](const QStringList&, SpaltenIndexTable&) { return false; });
        window.show();
        auto* save = window.findChild<QPushButton*>(u"But3"_s);
        QVERIFY(save);
        const auto convertAndSave = [&](int run) {
            window.OpenWorkbook(books[run % books.size()]);
            save->click();
            QCoreApplication::processEvents();
        };
        convertAndSave(0); // the first run opens what stays open for the process (fonts, ...)
        const QStringList start = OpenFileDescriptors();
        for (int run = 1; run <= 50; ++run)
            convertAndSave(run);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(ZipEntries(folder + u"/ZUREZERE_Liste2.xlsx.zip"_s).size(), 4);
        // A helper of the last run may still be closing its file on a busy machine; a leak stays.
        QTRY_VERIFY2_WITH_TIMEOUT(OpenFileDescriptors() == start,
                                  qPrintable(u"open at the start: "_s + start.join(u", "_s) +
                                             u"\nopen now: "_s + OpenFileDescriptors().join(u", "_s)),
                                  30000);
    }

    // Two processes of the installed program at once, each with its own workbook and folder, and
    // one log beside the program: both sets equal a run on its own, every log line is whole.
    void twoBatchProcessesShareOneLog()
    {
        if (m_bigBook.isEmpty() || !QFile::exists(m_bigBook))
            QSKIP("no generated workbook");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A copy of the program in a folder of its own: its log lands in log/ beside it.
        const QString exe = dir.filePath(u"zurezere"_s);
        QVERIFY(QFile::copy(QStringLiteral(ZZ_ZUREZERE_EXE), exe));
        QVERIFY(QDir().mkpath(dir.filePath(u"log"_s)));
        const QStringList books{m_bigBook, DataDir + u"pricelist-2000.xlsx"_s};
        const QStringList archives{u"ZUREZERE_Grossliste.xlsx.zip"_s, u"ZUREZERE_pricelist-2000.xlsx.zip"_s};

        // The reference for the second workbook, with the build's own program (its own log).
        const QString reference2 = dir.filePath(u"reference2"_s);
        QCOMPARE(Convert(dir.filePath(u"home-ref"_s), books[1], reference2), 0);
        const QStringList references{m_bigReference, reference2};

        std::array<QProcess, 2> processes;
        for (int i = 0; i < 2; ++i)
            test::StartBatch(processes[i],
                             {u"InFile="_s + books[i], u"OutDir="_s + dir.filePath(u"out%1"_s.arg(i))},
                             dir.filePath(u"home%1"_s.arg(i)), {}, exe);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(processes[i].waitForFinished(300000));
            QCOMPARE(processes[i].exitStatus(), QProcess::NormalExit);
            QCOMPARE(processes[i].exitCode(), 0);
        }
        for (int i = 0; i < 2; ++i) {
            const QString out = dir.filePath(u"out%1"_s.arg(i));
            QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                     (QStringList{u"DATPREIS.001"_s, LogCopy, u"ZUREZERE.001"_s, u"ZUREZERE.RAB"_s,
                                  u"ZUREZERE.WRG"_s, archives[i]}));
            VerifyOnlyCompleteFiles(out, references[i], archives[i]);
            QCOMPARE(ZipEntries(out + u'/' + archives[i]).size(), 4);
        }

        const QStringList logs = QDir(dir.filePath(u"log"_s)).entryList({u"*.log"_s}, QDir::Files);
        QVERIFY(!logs.isEmpty()); // two at most, when the month changes during the runs
        const QRegularExpression lineLayout(u"^\\S+( \\S+)* \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  zurezere #"_s +
                                            QRegularExpression::escape(QSysInfo::machineHostName().left(15)) +
                                            u": \\S[^\\r\\n]*$"_s);
        int startups = 0;
        int stops = 0;
        int archivesDone = 0;
        for (const QString& name : logs) {
            const QByteArray bytes = test::ReadFile(dir.filePath(u"log/"_s + name));
            QVERIFY(bytes.endsWith("\r\n"));
            QList<QByteArray> lines = bytes.split('\n');
            lines.removeLast(); // after the last line's end
            for (const QByteArray& raw : lines) {
                QVERIFY2(raw.endsWith('\r'), raw.constData());
                const QString line = QString::fromLocal8Bit(raw.chopped(1));
                QVERIFY2(lineLayout.match(line).hasMatch(), qPrintable(line));
                startups += line.contains(u": Startup:"_s);
                stops += line.endsWith(u": Stop"_s);
                archivesDone += line.endsWith(u": Files added to zip:4"_s);
            }
        }
        QCOMPARE(startups, 2);
        QCOMPARE(stops, 2);
        QCOMPARE(archivesDone, 2);
    }

    // Two batch runs started together into one folder, many times: the later save waits for
    // the earlier one, both end with success, and the folder holds the whole set of one run (its
    // data files and log copy) and each workbook's archive with exactly that run's data files.
    void twoSavesIntoOneFolderAtOnce_data()
    {
        QTest::addColumn<QStringList>("books");
        QTest::newRow("two workbooks")
            << QStringList{DataDir + u"full.xlsx"_s, DataDir + u"pricelist-2000.xlsx"_s};
        QTest::newRow("one workbook twice")
            << QStringList{DataDir + u"pricelist-2000.xlsx"_s, DataDir + u"pricelist-2000.xlsx"_s};
    }

    void twoSavesIntoOneFolderAtOnce()
    {
        QFETCH(QStringList, books);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList archives;
        QStringList references;
        for (int i = 0; i < 2; ++i) {
            archives.append(u"ZUREZERE_"_s + QFileInfo(books[i]).fileName() + u".zip"_s);
            references.append(dir.filePath(u"reference%1"_s.arg(i)));
            QCOMPARE(Convert(dir.filePath(u"home"_s), books[i], references[i]), 0);
        }
        const auto setFiles = [](const QString& folder) {
            return QDir(folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                .filter(QRegularExpression(u"^(?!ZUREZERE_.*\\.zip$)"_s));
        };
        int waited = 0;
        for (int round = 0; round < 12; ++round) {
            const QString out = dir.filePath(u"out%1"_s.arg(round));
            std::array<QProcess, 2> processes;
            for (int i = 0; i < 2; ++i)
                test::StartBatch(processes[i], {u"InFile="_s + books[i], u"OutDir="_s + out},
                                 dir.filePath(u"home%1"_s.arg(i)));
            for (QProcess& process : processes) {
                QVERIFY(process.waitForFinished(120000));
                const QByteArray err = process.readAllStandardError();
                QCOMPARE(process.exitStatus(), QProcess::NormalExit);
                QVERIFY2(process.exitCode() == 0, err.constData());
                waited += err.contains("Warte auf den Ordner");
            }
            const QStringList files = setFiles(out);
            const int last = files == setFiles(references[0]) && ReadFile(out + u'/' + LogCopy) ==
                                                                     ReadFile(references[0] + u'/' + LogCopy)
                                 ? 0
                                 : 1;
            QCOMPARE(files, setFiles(references[last]));
            for (const QString& name : files) {
                const QByteArray bytes = test::MaskHeaderDate(ReadFile(out + u'/' + name));
                QVERIFY2(
                    bytes == test::MaskHeaderDate(ReadFile(references[last] + u'/' + name)),
                    qPrintable(u"round %1: %2 is not of the run that saved last"_s.arg(round).arg(name)));
            }
            for (int i = 0; i < 2; ++i)
                QVERIFY2(ZipEntries(out + u'/' + archives[i]) ==
                             ZipEntries(references[i] + u'/' + archives[i]),
                         qPrintable(u"round %1: %2"_s.arg(round).arg(archives[i])));
        }
        qInfo("a save waited for the other in %d of 12 rounds", waited);
    }

    // A batch run killed while it saves leaves under each final name either nothing or the whole
    // file, and nothing else but files of the save's own recognisable names; the next save into
    // the folder removes those and leaves exactly the set. Delays count from the output folder's
    // creation (the kill lands while the data files are written), from the first file written
    // under its staged name, or from the journal (while the set is put in place). A run that
    // ended before the kill tested nothing: the row tries again with half the delay, and fails
    // when it never lands.
    void killedWhileSavingLeavesNoIncompleteFile_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("at the folder") << u"folder"_s << 0;
        QTest::newRow("30 ms after the folder") << u"folder"_s << 30;
        QTest::newRow("80 ms after the folder") << u"folder"_s << 80;
        QTest::newRow("at the first staged file") << u"staged"_s << 0;
        QTest::newRow("20 ms after the first staged file") << u"staged"_s << 20;
        QTest::newRow("60 ms after the first staged file") << u"staged"_s << 60;
        QTest::newRow("150 ms after the first staged file") << u"staged"_s << 150;
        QTest::newRow("at the journal") << u"journal"_s << 0;
    }

    void killedWhileSavingLeavesNoIncompleteFile()
    {
        QFETCH(QString, trigger);
        QFETCH(int, delayMs);
        if (m_bigBook.isEmpty() || !QFile::exists(m_bigBook))
            QSKIP("no generated workbook");
        const QString archive = u"ZUREZERE_Grossliste.xlsx.zip"_s;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        bool landed = false;
        for (int attempt = 0; attempt < 6 && !landed; ++attempt, delayMs /= 2) {
            const QString out = dir.filePath(u"out%1"_s.arg(attempt));
            QProcess process;
            test::StartBatch(process, {u"InFile="_s + m_bigBook, u"OutDir="_s + out},
                             dir.filePath(u"home"_s));
            QVERIFY(process.waitForStarted());
            const auto triggered = [&] {
                if (trigger == u"folder"_s)
                    return QFileInfo::exists(out);
                const QStringList names = QDir(out).entryList(QDir::Files | QDir::Hidden);
                if (trigger == u"journal"_s)
                    return names.contains(u".ZUREZERE_save.journal"_s);
                return !names.filter(u".ZUREZERE_save-new."_s).isEmpty();
            };
            // The state is only brought up to date by a wait: without one, a run that ended unseen
            // would look alive for ever.
            const auto ended = [&] {
                return process.state() == QProcess::NotRunning || process.waitForFinished(0);
            };
            const auto endNow = [&] {
                if (process.state() != QProcess::NotRunning) {
                    process.kill();
                    return process.waitForFinished(30000);
                }
                return true;
            };
            bool seen = false;
            while (!(seen = triggered()) && !ended())
                QThread::usleep(100);
            if (!seen) {
                QVERIFY(endNow());
                continue; // too quick to be seen: another go
            }
            const QStringList before = QDir(out).entryList(QDir::Files | QDir::Hidden);
            if (delayMs > 0)
                QThread::msleep(ulong(delayMs));
            landed = !ended();
            QVERIFY(endNow());
            if (!landed)
                continue;
            qInfo("killed with %s in the folder, left %s", qPrintable(before.join(u' ')),
                  qPrintable(QDir(out).entryList(QDir::Files | QDir::Hidden).join(u' ')));
            VerifyOnlyCompleteFiles(out, m_bigReference, archive);

            // The next save finds what the killed one left and leaves exactly its own set.
            QCOMPARE(Convert(dir.filePath(u"home"_s), m_bigBook, out), 0);
            QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                     (QStringList{u"DATPREIS.001"_s, LogCopy, u"ZUREZERE.001"_s, u"ZUREZERE.RAB"_s,
                                  u"ZUREZERE.WRG"_s, archive}));
            VerifyOnlyCompleteFiles(out, m_bigReference, archive);
        }
        QVERIFY2(landed, "every run ended before the kill: the row tested nothing");
    }
};

} // namespace zz

QTEST_MAIN(zz::TestReliability)
#include "TestReliability.moc"

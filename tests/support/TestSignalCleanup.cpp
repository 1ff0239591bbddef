// The cleanup a signal runs (the registry), and the removal of what a killed run left behind.

#include "support/Platform.h"
#include "support/SignalCleanup.h"
#include "testsupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A program that ends at once with `ending`, else waits until its standard input closes.
void StartWaiting(QProcess& process, bool ending)
{
#ifdef Q_OS_WIN
    // The system's command interpreter: it reads commands from standard input.
    const QString shell = qEnvironmentVariable("ComSpec", u"C:\\windows\\system32\\cmd.exe"_s);
    process.start(shell, ending ? QStringList{u"/c"_s, u"exit"_s} : QStringList{u"/q"_s});
#else
    process.start(ending ? u"/bin/true"_s : u"/bin/cat"_s, {});
#endif
}

// The id of a process that has ended (its number is free again, as after a SIGKILL).
qint64 EndedProcessId()
{
    QProcess process;
    StartWaiting(process, true);
    if (!process.waitForStarted())
        return 0;
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

void Touch(const QString& path)
{
    zz::test::WriteFile(path, "x");
}

} // namespace

class TestSignalCleanup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanupsRemoveWhatIsRegistered();
    void cleanupsEndRegisteredProcessGroups();
    void leftovers_data();
    void leftovers();
};

// Registered files and folders (with their contents) go; released ones stay, and a moved
// registration counts once, for its new owner.
void TestSignalCleanup::cleanupsRemoveWhatIsRegistered()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"kopie.xlsx"_s);
    const QString folder = dir.filePath(u"profil"_s);
    const QString kept = dir.filePath(u"bleibt.txt"_s);
    const QString moved = dir.filePath(u"verschoben.txt"_s);
    Touch(file);
    Touch(folder + u"/user/registrymodifications.xcu"_s);
    Touch(kept);
    Touch(moved);

    auto fileCleanup = zz::CleanupOnSignal::RemovePath(file);
    auto folderCleanup = zz::CleanupOnSignal::RemovePath(folder);
    auto keptCleanup = zz::CleanupOnSignal::RemovePath(kept);
    keptCleanup.release();
    zz::CleanupOnSignal movedCleanup;
    {
        auto first = zz::CleanupOnSignal::RemovePath(moved);
        movedCleanup = std::move(first);
    } // the moved-from registration is gone without unregistering the new owner's
    zz::RunSignalCleanupsForTesting();

    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(moved));
    QVERIFY(QFileInfo::exists(kept));
}

// A registered process group (a child started in a group, or job, of its own) is ended before
// the paths go; a released one runs on.
void TestSignalCleanup::cleanupsEndRegisteredProcessGroups()
{
    QProcess ended;
    QProcess kept;
    for (QProcess* process : {&ended, &kept}) {
        zz::platform::StartInOwnGroup(*process);
        StartWaiting(*process, false);
        QVERIFY(process->waitForStarted());
    }
    const auto endKept = qScopeGuard([&] {
        kept.closeWriteChannel();
        if (!kept.waitForFinished(30000))
            kept.kill();
    });
    const qint64 endedId = ended.processId();
    auto endedCleanup = zz::CleanupOnSignal::EndProcessGroup(endedId);
    auto keptCleanup = zz::CleanupOnSignal::EndProcessGroup(kept.processId());
    keptCleanup.release();
    zz::RunSignalCleanupsForTesting();

    QVERIFY(ended.waitForFinished(30000));
    QVERIFY(!zz::test::ProcessRuns(endedId));
    QCOMPARE(kept.state(), QProcess::Running);
    QVERIFY(zz::test::ProcessRuns(kept.processId()));
}

void TestSignalCleanup::leftovers_data()
{
    QTest::addColumn<QString>("name"); // {dead}: an ended process, {self}: this one, {alive}: another
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("removed");
    QTest::newRow("folder of an ended run") << u"zurezere-{dead}-soffice-AbC123"_s << true << true;
    QTest::newRow("hidden folder of an ended run") << u".zurezere-{dead}-pack-AbC123"_s << true << true;
    QTest::newRow("file of an ended run") << u"zurezere-{dead}-kopie.xlsx"_s << false << true;
    QTest::newRow("this run's folder") << u"zurezere-{self}-soffice-AbC123"_s << true << false;
    QTest::newRow("a living process's folder") << u"zurezere-{alive}-soffice-AbC123"_s << true << false;
    QTest::newRow("no process id") << u"zurezere-soffice-AbC123"_s << true << false;
    QTest::newRow("nothing after the id") << u"zurezere-{dead}"_s << false << false;
    QTest::newRow("other case") << u"Zurezere-{dead}-notizen"_s << false << false;
    QTest::newRow("name inside another") << u"mein-zurezere-{dead}-x"_s << false << false;
}

// Only names of ours whose process is gone are removed, with what is in them.
void TestSignalCleanup::leftovers()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, removed);
    const qint64 dead = EndedProcessId();
    QVERIFY(dead > 0);
    QVERIFY(!zz::test::ProcessRuns(dead));
    name.replace(u"{dead}"_s, QString::number(dead));
    name.replace(u"{self}"_s, QString::number(QCoreApplication::applicationPid()));
    // Another process that runs: init on Linux, a child that waits elsewhere.
    QProcess living;
    const auto endLiving = qScopeGuard([&] {
        living.closeWriteChannel();
        if (!living.waitForFinished(30000))
            living.kill();
        living.waitForFinished();
    });
#ifdef Q_OS_LINUX
    name.replace(u"{alive}"_s, u"1"_s);
#else
    if (name.contains(u"{alive}"_s)) {
        StartWaiting(living, false);
        QVERIFY(living.waitForStarted());
        QVERIFY(zz::test::ProcessRuns(living.processId()));
        name.replace(u"{alive}"_s, QString::number(living.processId()));
    }
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    Touch(folder ? path + u"/inhalt"_s : path);
    Touch(dir.filePath(u"Preisliste.xlsx"_s));

    QCOMPARE(zz::RemoveLeftovers(dir.path()), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !removed);
    QVERIFY(QFileInfo::exists(dir.filePath(u"Preisliste.xlsx"_s)));
}

QTEST_GUILESS_MAIN(TestSignalCleanup)
#include "TestSignalCleanup.moc"

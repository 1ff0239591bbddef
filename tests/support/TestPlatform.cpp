// The calls into the system: appending whole lines, aligned memory, and ending a child's whole
// process group. The suite runs in the normal and in the portable build, so both forms are covered.

#include "support/Platform.h"
#include "testsupport/TestHelpers.h"

#include <cstdint>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

class TestPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appendWhole();
    void appendWholeOnlyToRegularFiles_data();
    void appendWholeOnlyToRegularFiles();
    void mapAligned_data();
    void mapAligned();
    void endProcessGroupEndsGrandchildren();
    void replaceFile_data();
    void replaceFile();
    void lockFile();
    void syncFile();
};

void TestPlatform::appendWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"log.txt"_s);
    QVERIFY(zz::platform::AppendWhole(path, "eins\r\n"));
    QVERIFY(zz::platform::AppendWhole(path, "zwei\r\n"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("eins\r\nzwei\r\n"));
    QVERIFY(!zz::platform::AppendWhole(dir.filePath(u"fehlt/log.txt"_s), "x"));
}

void TestPlatform::appendWholeOnlyToRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe without a reader") << u"fifo"_s;
    QTest::newRow("pipe with a reader") << u"fifo+reader"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("device") << u"device"_s;
}

// What is no regular file is refused at once: a pipe would otherwise hold the writer until a
// reader comes, or take the line away from the file it should be in.
void TestPlatform::appendWholeOnlyToRegularFiles()
{
#ifndef Q_OS_UNIX
    QSKIP("pipes and devices as paths are a Unix matter");
#else
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(u"202501.log"_s);
    int reader = -1;
    if (kind.startsWith(u"fifo"_s)) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind.endsWith(u"reader"_s)) {
            reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        }
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"202501.log"_s));
    } else {
        path = u"/dev/null"_s;
    }
    QVERIFY(!zz::platform::AppendWhole(path, "eins\r\n"));
    if (reader >= 0) {
        char buffer[16];
        QCOMPARE(::read(reader, buffer, sizeof buffer), ssize_t(0));
        ::close(reader);
    }
#endif
}

void TestPlatform::mapAligned_data()
{
    QTest::addColumn<qulonglong>("size");
    QTest::addColumn<qulonglong>("alignment");
    QTest::newRow("one huge page") << (qulonglong(2) << 20) << (qulonglong(2) << 20);
    QTest::newRow("three huge pages") << (qulonglong(6) << 20) << (qulonglong(2) << 20);
    QTest::newRow("small pages") << qulonglong(8192) << qulonglong(4096);
}

void TestPlatform::mapAligned()
{
    QFETCH(qulonglong, size);
    QFETCH(qulonglong, alignment);
    char* data = zz::platform::MapAligned(size, alignment);
    QVERIFY(data != nullptr);
    QCOMPARE(reinterpret_cast<std::uintptr_t>(data) % alignment, std::uintptr_t(0));
    zz::platform::AdviseHugePages(data, size);
    if (zz::platform::CanPopulatePages())
        QVERIFY(zz::platform::PopulatePages(data, size));
    std::memset(data, 0x5A, size);
    QCOMPARE(data[size - 1], char(0x5A));
    zz::platform::Unmap(data, size, alignment);
}

void TestPlatform::endProcessGroupEndsGrandchildren()
{
#ifndef Q_OS_LINUX
    QSKIP("the processes of the group are looked up in /proc");
#else
    // The shell starts a sleeper of its own and waits: killing the shell alone would leave it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pidFile = dir.filePath(u"pid"_s);
    QProcess process;
    zz::platform::StartInOwnGroup(process);
    process.start(u"/bin/sh"_s, {u"-c"_s, u"sleep 60 & echo $! > \"$1\"; wait"_s, u"sh"_s, pidFile});
    QVERIFY(process.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 5000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString grandchild = QString::fromLatin1(file.readAll().trimmed());
    QVERIFY(zz::test::ProcessRuns(grandchild.toLongLong()));

    zz::platform::EndProcessGroup(process, 5000);
    QCOMPARE(process.state(), QProcess::NotRunning);
    QVERIFY(!zz::test::ProcessRuns(grandchild.toLongLong()));
#endif
}

void TestPlatform::replaceFile_data()
{
    QTest::addColumn<QString>("target"); // what stands under the new name
    QTest::addColumn<bool>("replaced");
    QTest::newRow("nothing") << u"none"_s << true;
    QTest::newRow("a file") << u"file"_s << true;
    QTest::newRow("a link, its target untouched") << u"link"_s << true;
    QTest::newRow("a folder") << u"folder"_s << false;
}

// One rename puts the new file under the name, whatever file or link stood there; a folder
// under the name fails it with a cause, and both stay as they were.
void TestPlatform::replaceFile()
{
    QFETCH(QString, target);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(u".neu.ZUREZERE.001"_s);
    const QString to = dir.filePath(u"ZUREZERE.001"_s);
    const QString outside = dir.filePath(u"fremd.txt"_s);
    zz::test::WriteFile(from, "neu");
    if (target == u"file"_s)
        zz::test::WriteFile(to, "alt");
    if (target == u"link"_s) {
        zz::test::WriteFile(outside, "fremd");
        QVERIFY(QFile::link(outside, to)); // a shortcut of its own on Windows
    }
    if (target == u"folder"_s)
        QVERIFY(QDir().mkpath(to + u"/inhalt"_s));

    const int error = zz::platform::ReplaceFile(from, to);
    if (replaced) {
        QCOMPARE(error, 0);
        QVERIFY(!QFileInfo::exists(from));
        QVERIFY(!QFileInfo(to).isSymLink());
        QCOMPARE(zz::test::ReadFile(to), QByteArray("neu"));
    } else {
        QVERIFY(error != 0);
        QCOMPARE(zz::test::ReadFile(from), QByteArray("neu"));
        QVERIFY(QFileInfo::exists(to + u"/inhalt"_s));
    }
    if (target == u"link"_s)
        QCOMPARE(zz::test::ReadFile(outside), QByteArray("fremd"));
}

// The lock of a file: while it is held, another handle (as another save would open it) does not
// get it and is told so without a cause; freed, the file is gone and the lock is to be had again.
void TestPlatform::lockFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u".ZUREZERE_save.lock"_s);
    int error = -1;
    const int held = zz::platform::LockFile(path, error);
    QVERIFY(held >= 0);
    QCOMPARE(error, 0);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(zz::platform::LockFile(path, error), -1);
    QCOMPARE(error, 0);
    zz::platform::UnlockFile(path, held);
    QVERIFY(!QFileInfo::exists(path));
    const int again = zz::platform::LockFile(path, error);
    QVERIFY(again >= 0);
    QCOMPARE(error, 0);
    zz::platform::UnlockFile(path, again);
    // A folder that does not exist: a cause, no lock.
    QCOMPARE(zz::platform::LockFile(dir.filePath(u"fehlt/.ZUREZERE_save.lock"_s), error), -1);
    QVERIFY(error != 0);
}

// A written file is synced whatever its handle may do (written, or opened to read it back).
void TestPlatform::syncFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"daten.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("Daten"), 5);
    QVERIFY(file.flush());
    QCOMPARE(zz::platform::SyncFile(file.handle()), 0);
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(zz::platform::SyncFile(file.handle()), 0);
    QVERIFY(zz::platform::SyncFile(-1) != 0);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "TestPlatform.moc"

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

QTEST_GUILESS_MAIN(TestPlatform)
#include "TestPlatform.moc"

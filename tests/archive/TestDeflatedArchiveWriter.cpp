// Packing one file on several threads: the joined blocks must form one archive entry that any
// reader inflates to the same bytes, across block boundaries and for the sizes at the edges.

#include "archive/DeflatedArchiveWriter.h"
#include "archive/StreamPacker.h"
#include "support/Error.h"
#include "testsupport/TestHelpers.h"
#include "testsupport/ZipEntries.h"

#include <memory>
#include <QTemporaryDir>
#include <QtTest>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kBlock = qsizetype(4) << 20;

// Text that repeats with long distances (back references reach into the block before) mixed
// with stretches of noise that do not pack at all.
QByteArray Content(qsizetype size, bool noise)
{
    QByteArray bytes;
    bytes.reserve(size);
    std::mt19937 random(11);
    int line = 0;
    while (bytes.size() < size) {
        if (noise && line % 50 == 49) {
            for (int i = 0; i < 40000; ++i)
                bytes.append(char(random()));
        } else {
            bytes.append("A;N;4711-");
            bytes.append(QByteArray::number(line % 977));
            bytes.append(";Kupferrohr 15 x 1 mm, hart, 5 m Stange;\r\n");
        }
        ++line;
    }
    bytes.truncate(size);
    return bytes;
}

} // namespace

class TestDeflatedArchiveWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void packsAndReadsBack_data();
    void packsAndReadsBack();
    void missingFile();
    void packedWhileWrittenIsTheSame_data();
    void packedWhileWrittenIsTheSame();
    void spoolThatCannotBeMade();

private:
    QTemporaryDir m_dir;
};

void TestDeflatedArchiveWriter::packsAndReadsBack_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("noise");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << qsizetype(0) << false << u"ZUREZERE.RAB"_s;
    QTest::newRow("one byte") << qsizetype(1) << false << u"ZUREZERE.WRG"_s;
    QTest::newRow("one block") << kBlock << false << u"DATPREIS.001"_s;
    QTest::newRow("one block and a byte") << kBlock + 1 << true << u"ZUREZERE.001"_s;
    QTest::newRow("several rounds") << 5 * kBlock + 12345 << true << u"ZUREZERE.001"_s;
    QTest::newRow("name with umlaut") << qsizetype(5000) << false << u"Preisübersicht.txt"_s;
}

void TestDeflatedArchiveWriter::packsAndReadsBack()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, noise);
    QFETCH(QString, name);
    const QByteArray content = Content(size, noise);
    const QString source = m_dir.filePath(u"source"_s);
    const QString target = m_dir.filePath(u"packed.zip"_s);
    zz::test::WriteFile(source, content);

    int busy = 0;
    QVERIFY(zz::PackSingleEntry(source, name.toUtf8(), target, 2, [&busy] { ++busy; }));
    QVERIFY(busy >= (size > 4 * kBlock ? 2 : 1)); // a word after every round of blocks
    const auto entries = zz::test::ZipEntries(target);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].first, name);
    QVERIFY(entries[0].second == content);
    if (size > 1000 && !noise)
        QVERIFY(QFileInfo(target).size() < size / 4);
}

void TestDeflatedArchiveWriter::missingFile()
{
    QVERIFY_THROWS_EXCEPTION(
        zz::Error, zz::PackSingleEntry(m_dir.filePath(u"none"_s), "none", m_dir.filePath(u"none.zip"_s), 2));
    QVERIFY_THROWS_EXCEPTION(zz::Error,
                             zz::PackSingleEntry(m_dir.path(), "folder", m_dir.filePath(u"folder.zip"_s), 2));
}

// The stream packed while the file is written, in pieces of any size, must give the archive that
// packing the written file gives, byte for byte: the same blocks, each with the same dictionary,
// the last one closing the stream also when the file ends on a block boundary.
void TestDeflatedArchiveWriter::packedWhileWrittenIsTheSame_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("piece");
    QTest::newRow("empty file") << qsizetype(0) << qsizetype(1 << 20);
    QTest::newRow("one byte") << qsizetype(1) << qsizetype(1 << 20);
    QTest::newRow("exactly one block, written whole") << kBlock << kBlock;
    QTest::newRow("one block and a byte, odd pieces") << kBlock + 1 << qsizetype(999983);
    QTest::newRow("exactly two blocks, in megabytes") << 2 * kBlock << qsizetype(1 << 20);
    QTest::newRow("more blocks than threads, pieces over a block") << 9 * kBlock + 4321 << kBlock + 7;
}

void TestDeflatedArchiveWriter::packedWhileWrittenIsTheSame()
{
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, piece);
    const QByteArray content = Content(size, true);
    const QString source = m_dir.filePath(u"ZUREZERE.001"_s);
    zz::test::WriteFile(source, content);

    zz::StreamPacker packer(m_dir.filePath(u"spool.XXXXXX"_s), 2);
    for (qsizetype at = 0; at < size; at += piece)
        packer.write(content.constData() + at, std::size_t(std::min(piece, size - at)));
    std::unique_ptr<zz::PackedStream> packed = packer.finish();
    QVERIFY(packed);
    QCOMPARE(packed->size, size);

    const QString fromFile = m_dir.filePath(u"from-file.zip"_s);
    const QString whileWritten = m_dir.filePath(u"while-written.zip"_s);
    QVERIFY(zz::PackSingleEntry(source, "ZUREZERE.001", fromFile, 2));
    int busy = 0;
    QVERIFY(zz::PackSingleEntry(source, "ZUREZERE.001", whileWritten, *packed, [&busy] { ++busy; }));
    QVERIFY(busy >= 1);
    QVERIFY(zz::test::ReadFile(whileWritten) == zz::test::ReadFile(fromFile));
    const auto entries = zz::test::ZipEntries(whileWritten);
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries[0].second == content);
}

// Packing that cannot keep its stream gives nothing, and the writing goes on undisturbed.
void TestDeflatedArchiveWriter::spoolThatCannotBeMade()
{
    zz::StreamPacker packer(m_dir.filePath(u"no/such/folder/spool.XXXXXX"_s), 2);
    const QByteArray content = Content(kBlock * 3, false);
    packer.write(content.constData(), std::size_t(content.size()));
    QVERIFY(!packer.finish());
}

QTEST_GUILESS_MAIN(TestDeflatedArchiveWriter)
#include "TestDeflatedArchiveWriter.moc"

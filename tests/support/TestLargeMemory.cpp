// Memory for big buffers: huge-page mappings, blocks touched ahead by a helper thread, and pages
// populated ahead of a writer without changing what the writer put there.

#include "support/LargeMemory.h"
#include "support/ThreadStart.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <QtTest>
#include <vector>

class TestLargeMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void allocations_data();
    void allocations();
    void blocksAreUsable();
    void pagesAheadKeepWhatIsWritten_data();
    void pagesAheadKeepWhatIsWritten();
};

void TestLargeMemory::allocations_data()
{
    QTest::addColumn<qulonglong>("size");
    QTest::newRow("one byte") << qulonglong(1);
    QTest::newRow("one huge page") << (qulonglong(2) << 20);
    QTest::newRow("a little more") << (qulonglong(2) << 20) + 1;
    QTest::newRow("odd size") << qulonglong(5'000'001);
}

void TestLargeMemory::allocations()
{
    QFETCH(qulonglong, size);
    zz::LargeMemory memory = zz::AllocateLarge(std::size_t(size));
    QVERIFY(memory);
    std::memset(memory.get(), 0x5A, std::size_t(size)); // every byte writable
    QCOMPARE(memory[std::size_t(size) - 1], char(0x5A));
}

void TestLargeMemory::blocksAreUsable()
{
    std::vector<zz::LargeMemory> blocks;
    for (int i = 0; i < 12; ++i) {
        blocks.push_back(zz::TakeLargeBlock());
        std::memset(blocks.back().get(), i, zz::LargeBlockSize);
    }
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(blocks[std::size_t(i)][0], char(i));
        QCOMPARE(blocks[std::size_t(i)][zz::LargeBlockSize - 1], char(i));
    }
}

void TestLargeMemory::pagesAheadKeepWhatIsWritten_data()
{
    QTest::addColumn<bool>("helper");
    QTest::newRow("with the helper thread") << true;
    QTest::newRow("no thread to be had: the writer faults its pages") << false;
}

void TestLargeMemory::pagesAheadKeepWhatIsWritten()
{
    // The writer fills the buffer from the front while the helper populates the pages ahead; every
    // byte written must still be there, also where the helper came after the writer.
    QFETCH(bool, helper);
    constexpr std::size_t kSize = std::size_t(64) << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kSize);
    {
        std::optional<zz::RefuseHelperThreads> refused;
        if (!helper)
            refused.emplace();
        zz::PagesAhead ahead(buffer.get(), kSize);
        for (std::size_t i = 0; i < kSize; i += 4096) {
            std::memset(buffer.get() + i, char(i / 4096 % 251), 4096);
            ahead.advance(i + 4096);
        }
    }
    for (std::size_t i = 0; i < kSize; i += 4096)
        QCOMPARE(buffer[i + 4095], char(i / 4096 % 251));
}

QTEST_GUILESS_MAIN(TestLargeMemory)
#include "TestLargeMemory.moc"

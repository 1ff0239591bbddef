// The read-ahead shared by the readers: the batches in order and bounded, a failure after the
// batches before it (the one being filled included), a reader that leaves early, and the same
// behaviour in step where no thread may be started. A fault shows as a wrong value or as a hang
// (the test's time limit), never through a timed assertion.

#include "support/ReadAhead.h"

#include <atomic>
#include <optional>
#include <QtTest>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Numbers {
    std::vector<int> values;
    void clear() { values.clear(); }
    bool empty() const { return values.empty(); }
};

// Reads every batch; the values in order, and the failure's text if one ended the reading.
std::vector<int> ReadAll(zz::ReadAhead<Numbers>& ahead, std::optional<QString>* failure = nullptr)
{
    std::vector<int> seen;
    try {
        while (const Numbers* batch = ahead.next())
            seen.insert(seen.end(), batch->values.begin(), batch->values.end());
    } catch (const std::runtime_error& e) {
        if (failure != nullptr)
            *failure = QString::fromUtf8(e.what());
    }
    return seen;
}

std::vector<int> Count(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i < to; ++i)
        values.push_back(i);
    return values;
}

} // namespace

class TestReadAhead : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handsOverInOrder_data();
    void handsOverInOrder();
    void failureComesAfterTheBatchesBefore_data();
    void failureComesAfterTheBatchesBefore();
    void refusedThreadFillsInStep();
    void readerLeavingEarlyReleasesTheFiller();
};

void TestReadAhead::handsOverInOrder_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<int>("batches");
    for (const bool refuse : {false, true}) {
        const char* how = refuse ? "in step, " : "thread, ";
        QTest::addRow("%sone ahead", how) << refuse << 1 << 500;
        QTest::addRow("%sa few ahead", how) << refuse << 4 << 500;
        QTest::addRow("%sno batches", how) << refuse << 2 << 0;
        QTest::addRow("%sone batch", how) << refuse << 8 << 1;
    }
}

// Batch i holds i % 3 values, so some are empty and must be skipped; the reader sees every
// value once, in order. (The bound itself is BoundedQueue's, tested there.)
void TestReadAhead::handsOverInOrder()
{
    QFETCH(bool, refuse);
    QFETCH(int, ahead);
    QFETCH(int, batches);

    std::optional<zz::RefuseHelperThreads> refused;
    if (refuse)
        refused.emplace();
    int filled = 0;
    int next = 0;
    std::vector<int> expected;
    for (int i = 0; i < batches; ++i) {
        for (int k = 0; k < i % 3; ++k)
            expected.push_back(int(expected.size()));
    }
    zz::ReadAhead<Numbers> readAhead(std::size_t(ahead), [&](Numbers& batch) {
        const int i = filled++;
        if (i >= batches)
            return false;
        for (int k = 0; k < i % 3; ++k)
            batch.values.push_back(next++);
        return i + 1 < batches;
    });
    QCOMPARE(readAhead.start(), !refuse);
    std::vector<int> seen;
    while (const Numbers* batch = readAhead.next()) {
        QVERIFY(!batch->empty());
        seen.insert(seen.end(), batch->values.begin(), batch->values.end());
    }
    QCOMPARE(seen, expected);
    QVERIFY(readAhead.next() == nullptr); // the end stays the end
}

void TestReadAhead::failureComesAfterTheBatchesBefore_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<int>("failingBatch");
    QTest::addColumn<bool>("partial"); // the failing batch holds values filled before the failure
    for (const bool refuse : {false, true}) {
        const char* how = refuse ? "in step, " : "thread, ";
        QTest::addRow("%sat once", how) << refuse << 0 << false;
        QTest::addRow("%sat once, partly filled", how) << refuse << 0 << true;
        QTest::addRow("%slater", how) << refuse << 7 << false;
        QTest::addRow("%slater, partly filled", how) << refuse << 7 << true;
    }
}

void TestReadAhead::failureComesAfterTheBatchesBefore()
{
    QFETCH(bool, refuse);
    QFETCH(int, failingBatch);
    QFETCH(bool, partial);

    std::optional<zz::RefuseHelperThreads> refused;
    if (refuse)
        refused.emplace();
    int i = 0;
    zz::ReadAhead<Numbers> readAhead(2, [&](Numbers& batch) {
        batch.values = Count(i * 10, i * 10 + 10);
        if (i == failingBatch) {
            batch.values.resize(partial ? 4 : 0);
            throw std::runtime_error("damaged");
        }
        ++i;
        return true;
    });
    readAhead.start();
    std::optional<QString> failure;
    const std::vector<int> seen = ReadAll(readAhead, &failure);
    QCOMPARE(seen, Count(0, failingBatch * 10 + (partial ? 4 : 0)));
    QCOMPARE(failure, QStringLiteral("damaged"));
    // Asked again, the failure stays.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, readAhead.next());
}

// Without a thread the filler runs on the reader's thread, and only when a batch is asked for.
void TestReadAhead::refusedThreadFillsInStep()
{
    const zz::RefuseHelperThreads refused;
    QVERIFY(!zz::StartHelperThread([] {}).joinable());
    int calls = 0;
    bool onReader = true;
    const auto reader = std::this_thread::get_id();
    zz::ReadAhead<Numbers> readAhead(4, [&](Numbers& batch) {
        ++calls;
        onReader = onReader && std::this_thread::get_id() == reader;
        batch.values = {calls};
        return calls < 3;
    });
    QVERIFY(!readAhead.start());
    QVERIFY(!readAhead.threaded());
    QCOMPARE(calls, 0);
    QCOMPARE(readAhead.next()->values, std::vector<int>{1});
    QCOMPARE(calls, 1);
    QCOMPARE(ReadAll(readAhead), (std::vector<int>{2, 3}));
    QVERIFY(onReader);
}

// A filler that would never end, and one waiting for room, both let the reader go.
void TestReadAhead::readerLeavingEarlyReleasesTheFiller()
{
    std::atomic<int> filled = 0;
    {
        zz::ReadAhead<Numbers> readAhead(2, [&](Numbers& batch) {
            batch.values = {filled++};
            return true;
        });
        QVERIFY(readAhead.start());
        QCOMPARE(readAhead.next()->values, std::vector<int>{0});
        // The filler now waits for room; leaving joins it.
    }
    QVERIFY(filled >= 1);

    std::atomic<bool> sawStop = false;
    {
        std::atomic<bool> started = false;
        zz::ReadAhead<Numbers>* self = nullptr;
        zz::ReadAhead<Numbers> readAhead(2, [&](Numbers& batch) {
            started = true;
            // A long batch that ends when the reader stops.
            while (!self->stopping())
                std::this_thread::yield();
            sawStop = true;
            batch.values = {1};
            return true;
        });
        self = &readAhead;
        QVERIFY(readAhead.start());
        QTRY_VERIFY_WITH_TIMEOUT(started, 60000);
        readAhead.stop();
    }
    QVERIFY(sawStop);
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "TestReadAhead.moc"

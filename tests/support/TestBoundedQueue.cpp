// The hand-off between a producer thread and a consumer: order, the bound, reuse, the end, a
// failure after the last item, and a consumer that leaves early. A fault shows as a wrong value
// or as a hang (the test's time limit), never through a timed assertion.

#include "support/BoundedQueue.h"

#include <atomic>
#include <QtTest>
#include <stdexcept>
#include <thread>
#include <vector>

class TestBoundedQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handsOverInOrder_data();
    void handsOverInOrder();
    void givesReturnedItemsBack();
    void failureComesAfterTheLastItem();
    void stopReleasesAWaitingProducer();
};

void TestBoundedQueue::handsOverInOrder_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("items");
    QTest::newRow("one at a time") << 1 << 1000;
    QTest::newRow("a few ahead") << 4 << 1000;
    QTest::newRow("more room than items") << 64 << 10;
    QTest::newRow("no items") << 2 << 0;
}

// The producer fills a vector per item; the consumer checks the order, gives each vector back,
// and watches how far the producer ever got ahead.
void TestBoundedQueue::handsOverInOrder()
{
    QFETCH(int, capacity);
    QFETCH(int, items);

    zz::BoundedQueue<std::vector<int>> queue{std::size_t(capacity)};
    std::atomic<int> produced = 0;
    std::thread producer([&] {
        for (int i = 0; i < items; ++i) {
            std::vector<int> item;
            if (!queue.waitForRoom(item))
                return;
            item.assign({i, i * 2});
            ++produced;
            queue.push(std::move(item));
        }
        queue.finish();
    });

    int expected = 0;
    int mostAhead = 0;
    while (std::optional<std::vector<int>> item = queue.pop()) {
        QCOMPARE(*item, (std::vector<int>{expected, expected * 2}));
        // Items produced but not yet taken, this one included.
        mostAhead = std::max(mostAhead, produced - expected);
        ++expected;
        queue.recycle(std::move(*item));
    }
    producer.join();
    QCOMPARE(expected, items);
    QVERIFY(!queue.pop()); // the end stays the end
    QVERIFY2(mostAhead <= capacity + 1, qPrintable(QString::number(mostAhead)));
}

void TestBoundedQueue::givesReturnedItemsBack()
{
    zz::BoundedQueue<std::vector<int>> queue{2};
    std::vector<int> item;
    QVERIFY(queue.waitForRoom(item));
    QVERIFY(item.empty()); // nothing returned yet: left alone
    item.assign(100, 7);
    queue.push(std::move(item));
    std::optional<std::vector<int>> taken = queue.pop();
    QVERIFY(taken && taken->size() == 100);
    queue.recycle(std::move(*taken));
    std::vector<int> reused;
    QVERIFY(queue.waitForRoom(reused));
    QCOMPARE(reused.size(), std::size_t(100)); // the buffer as the consumer left it
    std::vector<int> fresh;
    QVERIFY(queue.waitForRoom(fresh));
    QVERIFY(fresh.empty()); // given back once only
}

void TestBoundedQueue::failureComesAfterTheLastItem()
{
    zz::BoundedQueue<int> queue{2};
    std::thread producer([&] {
        int unused = 0;
        for (int i = 1; i <= 5; ++i) {
            if (!queue.waitForRoom(unused))
                return;
            queue.push(i);
        }
        queue.finish(std::make_exception_ptr(std::runtime_error("damaged")));
    });
    std::vector<int> got;
    bool thrown = false;
    try {
        while (std::optional<int> item = queue.pop())
            got.push_back(*item);
    } catch (const std::runtime_error& e) {
        thrown = QByteArray(e.what()) == "damaged";
    }
    producer.join();
    QCOMPARE(got, (std::vector<int>{1, 2, 3, 4, 5}));
    QVERIFY(thrown);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, queue.pop()); // again for a later call
}

// The producer has filled the queue and waits for room; the consumer leaves without taking
// anything. The producer must return instead of waiting for ever.
void TestBoundedQueue::stopReleasesAWaitingProducer()
{
    zz::BoundedQueue<int> queue{1};
    bool refused = false;
    std::thread producer([&] {
        int unused = 0;
        for (int i = 0;; ++i) {
            if (!queue.waitForRoom(unused)) {
                refused = true;
                return;
            }
            queue.push(i);
        }
    });
    QCOMPARE(queue.pop(), std::optional<int>(0)); // the producer is running
    queue.stop();
    producer.join();
    QVERIFY(refused);
    QVERIFY(queue.stopped());
}

QTEST_GUILESS_MAIN(TestBoundedQueue)
#include "TestBoundedQueue.moc"

/*
 * Checks which units ReadableDuration picks for a span in milliseconds, how it rounds, and that
 * the locale decides the decimal and grouping signs.
 */
#include "support/Duration.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace zz;

class TestDuration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readable_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("c");
        QTest::newRow("nothing") << qint64(0) << u"0 ms"_s << u"0 ms"_s;
        QTest::newRow("a negative span reads as none") << qint64(-5) << u"0 ms"_s << u"0 ms"_s;
        QTest::newRow("below a second in milliseconds") << qint64(999) << u"999 ms"_s << u"999 ms"_s;
        QTest::newRow("a second") << qint64(1000) << u"1,0 s"_s << u"1.0 s"_s;
        // 1250 ms are 12.5 tenths, which become 13.
        QTest::newRow("tenths rounded half up") << qint64(1250) << u"1,3 s"_s << u"1.3 s"_s;
        // 599.6 tenths round to 600, a full minute, so the text must change to minutes rather than
        // read 60,0 s.
        QTest::newRow("just below a minute rounds to it")
            << qint64(59960) << u"1 min 0 s"_s << u"1 min 0 s"_s;
        // 125.567 s round to 126 s, that is 2 min 6 s.
        QTest::newRow("minutes and seconds") << qint64(125567) << u"2 min 6 s"_s << u"2 min 6 s"_s;
        // 3723 s are 1 h 2 min 3 s; from an hour on the seconds are not shown.
        QTest::newRow("hours and minutes") << qint64(3723000) << u"1 h 2 min"_s << u"1 h 2 min"_s;
        // The first factor is a qint64, as the product of 18,000,000,000 does not fit 32 bits.
        QTest::newRow("thousands grouped")
            << qint64(5000) * 3600 * 1000 << u"5.000 h 0 min"_s << u"5,000 h 0 min"_s;
    }

    void readable()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, german);
        QFETCH(QString, c);
        QCOMPARE(ReadableDuration(ms, QLocale(QLocale::German, QLocale::Germany)), german);
        QCOMPARE(ReadableDuration(ms, QLocale(QLocale::English, QLocale::UnitedStates)), c);
    }
};

QTEST_GUILESS_MAIN(TestDuration)
#include "TestDuration.moc"

/*
 * Checks that a pinned decimal separator overrides the locale's until its guard ends, and that the
 * short date format has a four-digit year.
 */
#include "support/Locale.h"
#include "testsupport/TestHelpers.h"

#include <QtTest>

using namespace zz;

class TestLocale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pinnedSeparatorWins()
    {
        {
            test::DecimalSeparatorGuard guard(QChar(u','));
            QCOMPARE(DecimalSeparator(), QChar(u','));
        }
        QCOMPARE(DecimalSeparator(), QChar(u'.')); // the tests run under the C locale
    }

    void shortDateHasFourDigitYear() { QVERIFY(ShortDateFormatLongYear().contains(QLatin1String("yyyy"))); }
};

QTEST_GUILESS_MAIN(TestLocale)
#include "TestLocale.moc"

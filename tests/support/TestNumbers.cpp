// The number readers that differ on purpose, run over the same texts, so that each difference
// is one a row names. Formatting and rounding are tested where amounts are converted.

#include "support/Locale.h"
#include "support/Numbers.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <QRandomGenerator>
#include <QtTest>

using namespace Qt::StringLiterals;

using OptionalWhole = std::optional<std::int64_t>;
// Lets the type serve as a column of test data, which is stored by its meta type.
Q_DECLARE_METATYPE(OptionalWhole)
Q_DECLARE_METATYPE(long double)

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Typed on purpose: a row accepts only the exact type of its column, and a bare std::nullopt has
// another.
const OptionalWhole kNone = std::nullopt;

} // namespace

// Each reader has its own column, so one row shows where two of them agree and where they part.
// The later tests look at precision: the field reader against long double literals, the cell
// reader against std::from_chars.
class TestNumbers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void wholeNumbers_data();
    void wholeNumbers();
    void decimalNumbers_data();
    void decimalNumbers();
    void fieldNumbersKeepExtendedPrecision_data();
    void fieldNumbersKeepExtendedPrecision();
    void shortDecimalsReadAsFromChars();
    void hexDigit();
};

void TestNumbers::init()
{
    // Pins the comma, so the rows hold whatever locale the tests run under.
    zz::SetDecimalSeparatorForTesting(QChar(u','));
}

void TestNumbers::cleanup()
{
    // An empty optional takes the pin away again, so it does not outlast the test.
    zz::SetDecimalSeparatorForTesting(std::nullopt);
}

void TestNumbers::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalWhole>("cell");
    QTest::addColumn<OptionalWhole>("ini");

    QTest::newRow("decimal digits") << u"1234"_s << OptionalWhole(1234) << OptionalWhole(1234);
    QTest::newRow("signs") << u"-17"_s << OptionalWhole(-17) << OptionalWhole(-17);
    QTest::newRow("plus sign") << u"+5"_s << OptionalWhole(5) << OptionalWhole(5);
    QTest::newRow("0x and hexadecimal digits in either case")
        << u"0xfF"_s << OptionalWhole(255) << OptionalWhole(255);
    // The sign stands before the prefix: 0x10 is 16, then negated.
    QTest::newRow("negative hexadecimal") << u"-0X10"_s << OptionalWhole(-16) << OptionalWhole(-16);
    QTest::newRow("leading blanks only in cells") << u"  42"_s << OptionalWhole(42) << kNone;
    QTest::newRow("trailing blanks in neither") << u"42 "_s << kNone << kNone;
    // 1 * 16 + 15 = 31. The $ marks hexadecimal for cells; the ini reader takes only 0x.
    QTest::newRow("dollar prefix only in cells") << u"$1F"_s << OptionalWhole(31) << kNone;
    QTest::newRow("x prefix only in cells") << u"x1F"_s << OptionalWhole(31) << kNone;
    QTest::newRow("0x without digits is no number") << u"0x"_s << kNone << kNone;
    QTest::newRow("hexadecimal letters without prefix are no number") << u"1F"_s << kNone << kNone;
    QTest::newRow("decimal comma is no whole number") << u"1,5"_s << kNone << kNone;
    QTest::newRow("empty text") << QString() << kNone << kNone;
    QTest::newRow("a sign alone") << u"-"_s << kNone << kNone;
    QTest::newRow("largest 64-bit number")
        << u"9223372036854775807"_s << OptionalWhole(kMax) << OptionalWhole(kMax);
    // Overflow gives no number, neither a wrapped value nor the limit.
    QTest::newRow("one above the largest") << u"9223372036854775808"_s << kNone << kNone;
    // The magnitude is one more than kMax and fits only as a negative number. Cells accept it, ini
    // values do not.
    QTest::newRow("smallest 64-bit number only in cells")
        << u"-9223372036854775808"_s << OptionalWhole(kMin) << kNone;
    QTest::newRow("one below the smallest") << u"-9223372036854775809"_s << kNone << kNone;
    QTest::newRow("largest in hexadecimal")
        << u"0x7FFFFFFFFFFFFFFF"_s << OptionalWhole(kMax) << OptionalWhole(kMax);
    // Seventeen hexadecimal digits, 2 to the power of 64.
    QTest::newRow("hexadecimal beyond 64 bits") << u"0x10000000000000000"_s << kNone << kNone;
    // U+0661 is a digit to Unicode, but only the ASCII digits count here.
    QTest::newRow("a non-ASCII digit") << u"1\u0661"_s << kNone << kNone;
}

void TestNumbers::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(OptionalWhole, cell);
    QFETCH(OptionalWhole, ini);
    QCOMPARE(zz::ParseWholeNumber(text), cell);
    QCOMPARE(zz::ParseIniNumber(text), ini);
}

void TestNumbers::decimalNumbers_data()
{
    QTest::addColumn<QString>("text");
    // NaN stands for "no number".
    QTest::addColumn<double>("field"); // ReadLocaleNumber
    QTest::addColumn<double>("cell");  // ReadLocaleDouble

    const double none = std::nan("");
    QTest::newRow("digits") << u"12"_s << 12.0 << 12.0;
    QTest::newRow("decimal comma") << u"-1,25"_s << -1.25 << -1.25;
    QTest::newRow("separator without digits after it") << u"3,"_s << 3.0 << 3.0;
    QTest::newRow("separator without digits before it") << u",5"_s << 0.5 << 0.5;
    // With the comma pinned, a point is not a second way to write the separator.
    QTest::newRow("decimal point is no number") << u"1.5"_s << none << none;
    QTest::newRow("two separators") << u"1,2,3"_s << none << none;
    QTest::newRow("blanks around only in cells") << u" 7,5 "_s << none << 7.5;
    QTest::newRow("exponent only in cells") << u"1,5E3"_s << none << 1500.0;
    QTest::newRow("exponent without digits") << u"1E"_s << none << none;
    // The two ends differ: a number too small is read as 0, one too large, in the next row, is
    // refused.
    QTest::newRow("too small for a double is 0 in cells") << u"1E-400"_s << none << 0.0;
    QTest::newRow("too large for a double") << u"1E400"_s << none << none;
    // A 1 with 400 zeros. The column is a double and cannot hold that value, so infinity marks it
    // and decimalNumbers() checks only that the result is above the largest double.
    QTest::newRow("beyond a double, within long double, only in the field")
        << u"1"_s + QString(400, u'0') << double(std::numeric_limits<double>::infinity()) << none;
    QTest::newRow("sign alone") << u"-"_s << none << none;
    QTest::newRow("empty text") << QString() << none << none;
}

void TestNumbers::decimalNumbers()
{
    QFETCH(QString, text);
    QFETCH(double, field);
    QFETCH(double, cell);

    const std::optional<long double> read = zz::ReadLocaleNumber(text);
    // NaN is unequal even to itself, so the mark needs isnan and cannot go through QCOMPARE.
    if (std::isnan(field))
        QVERIFY(!read);
    else if (std::isinf(field))
        QVERIFY(read && *read > std::numeric_limits<double>::max());
    else
        QCOMPARE(read, std::optional<long double>(field));

    // No row expects -1, so a reader that reports success without storing a value is noticed.
    double value = -1;
    const bool ok = zz::ReadLocaleDouble(text, QChar(u','), value);
    QCOMPARE(ok, !std::isnan(cell));
    if (ok)
        QCOMPARE(value, cell);
}

// A field's number is the long double nearest its digits, not a double widened (on Windows the
// runtime's own readers give less), whatever the C library's locale is.
void TestNumbers::fieldNumbersKeepExtendedPrecision_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<long double>("expected");
    // The expected values are literals with an L: without it they would be rounded to double first
    // and lose the digits tested here.
    QTest::newRow("a tenth") << u"0,1"_s << 0.1L;
    QTest::newRow("three tenths") << u"0,3"_s << 0.3L;
    QTest::newRow("nineteen digits") << u"-12345678,90123456789"_s << -12345678.90123456789L;
    // The difference from 1 is too small for a double, so a reader that went through double would
    // give exactly 1.
    QTest::newRow("more digits than the mantissa holds")
        << u"1,000000000000000000055511151231257827"_s << 1.000000000000000000055511151231257827L;
}

void TestNumbers::fieldNumbersKeepExtendedPrecision()
{
    QFETCH(QString, text);
    QFETCH(long double, expected);
    // The rows need the 64-bit mantissa; where long double has another size the test does not
    // compile.
    static_assert(std::numeric_limits<long double>::digits == 64);
    QCOMPARE(zz::ReadLocaleNumber(text), std::optional<long double>(expected));
    // Guards the rows themselves: a value that survives the way through double would prove nothing
    // about the extra precision.
    QVERIFY(expected != static_cast<long double>(static_cast<double>(expected)));

    // A C library locale with a decimal comma changes nothing.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // The same locale under its Linux and its Windows name. A failed call changes nothing, so with
    // neither installed the test can end here with nothing to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "German_Germany.1252") == nullptr)
        return;
    const std::optional<long double> underGermanLocale = zz::ReadLocaleNumber(text);
    // Set back before the comparison: QCOMPARE leaves the function on failure, and the tests after
    // it would then run with the German locale.
    std::setlocale(LC_NUMERIC, previous.c_str());
    QCOMPARE(underGermanLocale, std::optional<long double>(expected));
}

// Cells with up to fifteen digits and no exponent are read without from_chars; every such
// text gives the very double from_chars gives, sign of zero included.
void TestNumbers::shortDecimalsReadAsFromChars()
{
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(20240612);
    // Picked cases at the edges. Without the comma, 9007199254740,993 has the digits of 2 to the
    // power of 53 plus 1, the first whole number a double cannot hold.
    const QList<QString> fixed{u"0"_s,
                               u"-0"_s,
                               u"-0,0"_s,
                               u",1"_s,
                               u"0,1"_s,
                               u"0,3"_s,
                               u"9007199254740,993"_s,
                               u"999999999999999"_s,
                               u"99999999999999,9"_s,
                               u"0,000000000000001"_s,
                               u"000000000000012,5"_s,
                               u"1,7976931348623"_s,
                               u" 19,99 "_s,
                               u"+4,35"_s};
    QList<QString> texts = fixed;
    for (int k = 0; k < 20000; ++k) {
        QString text;
        // 0 is a minus, 1 a plus, 2 and 3 no sign, so half the texts have none.
        const int sign = random.bounded(4);
        if (sign == 0)
            text += u'-';
        else if (sign == 1)
            text += u'+';
        // The upper bound is exclusive: 0 to 16 digits here and as many after the comma. The texts
        // so lie on both sides of the fifteen-digit limit, and some are empty, a sign alone or a
        // comma alone.
        const int whole = random.bounded(0, 17);
        for (int d = 0; d < whole; ++d)
            text += QChar(u'0' + random.bounded(10));
        if (random.bounded(3) != 0) {
            text += u',';
            const int fraction = random.bounded(0, 17);
            for (int d = 0; d < fraction; ++d)
                text += QChar(u'0' + random.bounded(10));
        }
        texts += text;
    }
    for (const QString& text : texts) {
        // Rewrites the text for from_chars, which knows only the point and accepts neither blanks
        // before the number nor a plus sign: " 19,99 " becomes "19.99".
        QString cForm = text.trimmed();
        cForm.replace(u',', u'.');
        if (cForm.startsWith(u'+'))
            cForm.remove(0, 1);
        const QByteArray bytes = cForm.toLatin1();
        double expected = 0;
        const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), expected);
        const bool digits = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
        // Readable means at least one digit, no range error and nothing left over. The cell reader
        // must agree on refusals too, not just on values.
        const bool readable =
            digits && result.ec == std::errc() && result.ptr == bytes.constData() + bytes.size();
        double value = -1;
        const bool ok = zz::ReadLocaleDouble(text, QChar(u','), value);
        QVERIFY2(ok == readable, qPrintable(text));
        if (ok) {
            // Compares the bits, since == takes -0 and 0 as equal. The message prints 17 digits,
            // enough to tell any two doubles apart.
            QVERIFY2(std::memcmp(&value, &expected, sizeof value) == 0,
                     qPrintable(text + u" read as "_s + QString::number(value, 'g', 17) + u", from_chars "_s +
                                QString::number(expected, 'g', 17)));
        }
    }
}

void TestNumbers::hexDigit()
{
    QString digits;
    // Goes on past 0xFFFF: code that cut the value to 16 bits would take 0x10030 for the digit 0.
    for (char32_t c = 0; c < 0x20000; ++c) {
        const int value = zz::HexDigit(c);
        QVERIFY(value >= -1 && value < 16);
        if (value >= 0)
            digits += QChar(char16_t(c));
    }
    // The loop runs in code order, so this also shows that no digit is found twice and no other
    // character is accepted.
    QCOMPARE(digits, u"0123456789ABCDEFabcdef"_s);
    QCOMPARE(zz::HexDigit(u'f'), 15);
    QCOMPARE(zz::HexDigit('7'), 7);
    QCOMPARE(zz::HexDigit(char(0xC3)), -1); // a byte above ASCII, as a negative char
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "TestNumbers.moc"

/*
 * Checks how the texts of imported cells are cleaned and read as amounts, discounts and whole
 * numbers, and which messages this leaves behind. Most tests are pairs: the _data slot fills a
 * table, and Qt Test runs the slot of the same name once for each row. Two further tests build
 * their inputs in loops and work out the expected text themselves, so that every position in a
 * long text is tried. Messages are collected in a StringSink and compared as whole lines, so their
 * wording and order count as much as the result. Where the decimal separator matters, a guard sets
 * it before the call.
 */
#include "import/CellCleaning.h"
#include "testsupport/TestHelpers.h"

#include <limits>
#include <QtTest>

using namespace zz;
using namespace Qt::StringLiterals;

namespace {

// The message for a cell whose text was changed: the untouched raw text first, then the final one,
// after removing and trimming.
QString Changed(const QString& raw, const QString& cleaned)
{
    return u"Info: Ungültige Eingabedaten in:"_s + raw + u"->"_s + cleaned;
}

// The message for one removed character. The hex code has four upper-case digits, and the text is
// the cell with its semicolons already replaced but nothing yet removed or trimmed.
QString Removed(const QString& character, const QString& hex, const QString& text)
{
    return u"Info: Ungültiges Zeichen \""_s + character + u"\" "_s + hex + u"hex entfernt aus:"_s + text;
}

} // namespace

class TestCellCleaning : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanCellText_data();
    void cleanCellText();
    void everyCharacterFoundAtEveryPlace();
    void secondChangeFoundAtEveryPlace();
    void removeInvalidCharsReportsEachOne();
    void keepLettersAndDigits_data();
    void keepLettersAndDigits();
    void parseMoney_data();
    void parseMoney();
    void discountText_data();
    void discountText();
    void wholeNumbers_data();
    void wholeNumbers();
};

void TestCellCleaning::cleanCellText_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("keepLineBreaks");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("semicolon becomes comma")
        << u"Schraube; verzinkt"_s << false << u"Schraube, verzinkt"_s
        << QStringList{Changed(u"Schraube; verzinkt"_s, u"Schraube, verzinkt"_s)};
    // Removals are reported in the order of the text, and each quotes the whole cell with both
    // braces still in it; the line for the change comes last.
    QTest::newRow("braces removed, each reported")
        << u"A{B}"_s << false << u"AB"_s
        << QStringList{Removed(u"{"_s, u"007B"_s, u"A{B}"_s), Removed(u"}"_s, u"007D"_s, u"A{B}"_s),
                       Changed(u"A{B}"_s, u"AB"_s)};
    // Trimming alone is no change worth a message: the result is compared with the trimmed raw
    // text.
    QTest::newRow("blanks around an article number, no message")
        << u"  4711-0815 "_s << false << u"4711-0815"_s << QStringList{};
    // Carriage return and line feed are replaced one by one, so a Windows line break leaves two
    // blanks.
    QTest::newRow("line break inside becomes a blank")
        << u"Zeile 1\r\nZeile 2"_s << false << u"Zeile 1  Zeile 2"_s
        << QStringList{Changed(u"Zeile 1\r\nZeile 2"_s, u"Zeile 1  Zeile 2"_s)};
    QTest::newRow("line break inside kept")
        << u"Zeile 1\nZeile 2"_s << true << u"Zeile 1\nZeile 2"_s << QStringList{};
    QTest::newRow("line break at the end trimmed silently, flag off")
        << u"Langtext\r\n"_s << false << u"Langtext"_s << QStringList{};
    QTest::newRow("line break at the end trimmed silently, flag on")
        << u"Langtext\r\n"_s << true << u"Langtext"_s << QStringList{};
    QTest::newRow("tab inside stays, tabs at the ends trimmed")
        << u"\ta\tb\t"_s << false << u"a\tb"_s << QStringList{};
    // " x;[y] " first becomes " x,[y] ", which both removals quote; without the brackets and the
    // outer blanks "x,y" is left. The last line still quotes the raw text with its semicolon.
    QTest::newRow("removed characters reported with the text after replacing")
        << u" x;[y] "_s << false << u"x,y"_s
        << QStringList{Removed(u"["_s, u"005B"_s, u" x,[y] "_s), Removed(u"]"_s, u"005D"_s, u" x,[y] "_s),
                       Changed(u" x;[y] "_s, u"x,y"_s)};
    // The breaks at the ends vanish by trimming and would be silent on their own; the message is
    // due to the semicolon.
    QTest::newRow("line breaks at the ends, a semicolon between")
        << u"\r\n Rohr; 15 mm\n"_s << false << u"Rohr, 15 mm"_s
        << QStringList{Changed(u"\r\n Rohr; 15 mm\n"_s, u"Rohr, 15 mm"_s)};
    QTest::newRow("price 12;50") << u"12;50"_s << false << u"12,50"_s
                                 << QStringList{Changed(u"12;50"_s, u"12,50"_s)};
    // The removed characters are the codes 5B to 5E and 7B to 7E. The underscore and the backtick
    // between these two runs are not among them.
    QTest::newRow("all eight removed characters") << u"a[\\]^{|}~"_s << false << u"a"_s
                                                  << QStringList{Removed(u"["_s, u"005B"_s, u"a[\\]^{|}~"_s),
                                                                 Removed(u"\\"_s, u"005C"_s, u"a[\\]^{|}~"_s),
                                                                 Removed(u"]"_s, u"005D"_s, u"a[\\]^{|}~"_s),
                                                                 Removed(u"^"_s, u"005E"_s, u"a[\\]^{|}~"_s),
                                                                 Removed(u"{"_s, u"007B"_s, u"a[\\]^{|}~"_s),
                                                                 Removed(u"|"_s, u"007C"_s, u"a[\\]^{|}~"_s),
                                                                 Removed(u"}"_s, u"007D"_s, u"a[\\]^{|}~"_s),
                                                                 Removed(u"~"_s, u"007E"_s, u"a[\\]^{|}~"_s),
                                                                 Changed(u"a[\\]^{|}~"_s, u"a"_s)};
    QTest::newRow("accents, euro and beyond 7F pass")
        << u"Café 5 € ✓"_s << false << u"Café 5 € ✓"_s << QStringList{};
    // The trimmed raw text is "~" and the result is empty, so the two differ and the change is
    // reported after the removal.
    QTest::newRow("removing a character that leaves only blanks")
        << u" ~ "_s << false << QString()
        << QStringList{Removed(u"~"_s, u"007E"_s, u" ~ "_s), Changed(u" ~ "_s, QString())};
    QTest::newRow("empty") << QString() << false << QString() << QStringList{};
}

void TestCellCleaning::cleanCellText()
{
    QFETCH(QString, raw);
    QFETCH(bool, keepLineBreaks);
    QFETCH(QString, cleaned);
    QFETCH(QStringList, messages);
    test::StringSink errors;
    QCOMPARE(CleanCellText(raw, keepLineBreaks, errors), cleaned);
    QCOMPARE(errors.lines, messages);

    // The reader's form, on a view, gives the same text and messages.
    test::StringSink viewErrors;
    QString owned;
    // The result is copied into a string for the comparison. The buffer is declared outside the
    // call, so it is still alive while the result is read.
    QCOMPARE(CleanCellText(QStringView(raw), keepLineBreaks, viewErrors, owned).toString(), cleaned);
    QCOMPARE(viewErrors.lines, messages);
}

// Long cells are searched several characters at a time: each character that cleaning changes
// is found at every place, also next to its neighbours in the code table.
void TestCellCleaning::everyCharacterFoundAtEveryPlace()
{
    // The semicolon, both line break characters and the eight removed ones: each is the only
    // special character in its text, so the expected messages follow from it alone.
    const QString special = u";\n\r[\\]^{|}~"_s;
    for (const QChar c : special) {
        // The filler has 26 characters, enough for the longest start of 19. With the ten letters
        // behind, the texts are 11 to 30 characters long, so the character looked for falls on
        // many different offsets.
        for (int place = 0; place < 20; ++place) {
            for (const bool keepLineBreaks : {false, true}) {
                // Z and z, @ and `, : and < stand next to the characters looked for.
                const QString before = QString(u"Z@z`:<abcdefghijklmnopqrst"_s).left(place);
                const QString raw = before + c + u"Kupferrohr"_s;
                QString cleaned = raw;
                QStringList messages;
                if (c == u';') {
                    cleaned = before + u',' + u"Kupferrohr"_s;
                } else if (c == u'\n' || c == u'\r') {
                    if (!keepLineBreaks)
                        cleaned = before + u' ' + u"Kupferrohr"_s;
                } else {
                    cleaned = before + u"Kupferrohr"_s;
                    // No semicolon or line break is in the text in this branch, so the text after
                    // replacing equals the raw one. A "[" has the code 5B and is reported as 005B.
                    messages << Removed(
                        QString(c), QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'), raw);
                }
                cleaned = cleaned.trimmed(); // only blanks and line breaks at the ends here
                // A line break at place 0 is trimmed from both sides of this comparison, so no
                // message is expected there. The same break at place 5 gives one if it becomes a
                // blank, and none if it is kept.
                if (cleaned != raw.trimmed())
                    messages << Changed(raw, cleaned);
                test::StringSink errors;
                QString owned;
                const QString got = CleanCellText(QStringView(raw), keepLineBreaks, errors, owned).toString();
                // Text and messages are checked in one step so that a failure names the
                // character's code and its place, which the loops would otherwise hide.
                QVERIFY2(got == cleaned && errors.lines == messages,
                         qPrintable(u"%1 at %2"_s.arg(c.unicode(), 0, 16).arg(place)));
                test::StringSink stringErrors;
                // The form that takes a string must agree with the form on a view in text and
                // messages.
                QCOMPARE(CleanCellText(raw, keepLineBreaks, stringErrors), cleaned);
                QCOMPARE(stringErrors.lines, messages);
            }
        }
    }
    // Nothing to clean in a long text of neighbours.
    test::StringSink errors;
    QString owned;
    const QString plain = u"Z@z`:<=_YyAa0123456789 Rohr"_s;
    QCOMPARE(CleanCellText(QStringView(plain), false, errors, owned).toString(), plain);
    QVERIFY(errors.lines.isEmpty());
}

// After the first change the rest of a long text is passed over in blocks: a second change is
// made wherever it stands, before, inside or after a block, also the last character.
void TestCellCleaning::secondChangeFoundAtEveryPlace()
{
    const QString text = u"Kupferrohr hart in Stangen, 5 m lang"_s;
    for (const QChar second : {QChar(u';'), QChar(u'\n'), QChar(u'\r'), QChar(u'~')}) {
        // Characters are overwritten, not inserted, so the text keeps its 36 characters and the
        // places mean the same in every round. The first change lies at 0 to 11, the second
        // anywhere behind it up to 35.
        for (int firstPlace = 0; firstPlace < 12; ++firstPlace) {
            for (int secondPlace = firstPlace + 1; secondPlace < text.size(); ++secondPlace) {
                for (const bool keepLineBreaks : {false, true}) {
                    QString raw = text;
                    raw[firstPlace] = u';';
                    raw[secondPlace] = second;
                    QString expected = raw;
                    // The expected text is made by plain passes over the whole string, independent
                    // of any search in blocks. Trimming comes last: a line break at place 35 is
                    // gone from the end under both settings of the flag.
                    expected.replace(u';', u',');
                    if (!keepLineBreaks)
                        expected.replace(u'\n', u' ').replace(u'\r', u' ');
                    expected.remove(u'~');
                    expected = expected.trimmed(); // only blanks and line breaks at the ends here
                    test::StringSink errors;
                    QString owned;
                    const QString got =
                        CleanCellText(QStringView(raw), keepLineBreaks, errors, owned).toString();
                    QVERIFY2(got == expected, qPrintable(u"%1 at %2 and %3"_s.arg(second.unicode(), 0, 16)
                                                             .arg(firstPlace)
                                                             .arg(secondPlace)));
                    // The semicolon at the first place has become a comma, so a change is always
                    // reported and the list is never empty here. Only the last line is compared,
                    // because a "~" puts its removal in front.
                    QCOMPARE(errors.lines.last(), Changed(raw, expected));
                    test::StringSink stringErrors;
                    QCOMPARE(CleanCellText(raw, keepLineBreaks, stringErrors), expected);
                }
            }
        }
    }
}

// Three bars give three equal lines, each quoting the full text "|a|b|" and not what is left after
// the removals before it. This function alone adds no line for the change as a whole.
void TestCellCleaning::removeInvalidCharsReportsEachOne()
{
    test::StringSink errors;
    QCOMPARE(RemoveInvalidChars(u"|a|b|"_s, errors), u"ab"_s);
    const QString line = Removed(u"|"_s, u"007C"_s, u"|a|b|"_s);
    QCOMPARE(errors.lines, (QStringList{line, line, line}));
}

void TestCellCleaning::keepLettersAndDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("punctuation and blanks go") << u"Artikel-Nr. 1"_s << u"ArtikelNr1"_s;
    // Letters outside ASCII are dropped, not spelled out: without ö, ß, the blank and ü, "Gr", "e"
    // and "ber" remain.
    QTest::newRow("umlauts and ß go") << u"Größe über"_s << u"Greber"_s;
    QTest::newRow("only ASCII letters and digits") << u"abcXYZ019"_s << u"abcXYZ019"_s;
    QTest::newRow("nothing left") << u"-.,;"_s << QString();
}

void TestCellCleaning::keepLettersAndDigits()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(KeepLettersAndDigits(text), expected);
}

void TestCellCleaning::parseMoney_data()
{
    // The value is the amount after rounding to hundredths, and 0 where the text cannot be read.
    // Messages tell the two kinds of 0 apart: an empty text gives none, a failed one gives two.
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QStringList>("messages");
    const QChar de(u',');
    const QChar c(u'.');
    // Written when the first reading fails; it quotes the text as given.
    const auto info = [](const QString& text) {
        return u"Info Money (Nur Zahl erwartet) . -> , : "_s + text;
    };
    // Written when the second try fails too. It quotes the text with its points turned into
    // commas, which is why it can differ from the line before.
    const auto error = [](const QString& text) {
        return u"Error Money (Nur Zahl erwartet) . -> , fehlgeschlagen : "_s + text;
    };

    QTest::newRow("de 12,50") << de << u"12,50"_s << 12.5 << QStringList{};
    QTest::newRow("de 12.50 falls back") << de << u"12.50"_s << 12.5 << QStringList{info(u"12.50"_s)};
    // The locale's grouping, as a spreadsheet exports "#,##0.00"; a lone separator keeps the rule
    // above.
    QTest::newRow("de 1.234,56 with grouping") << de << u"1.234,56"_s << 1234.56 << QStringList{};
    // Grouping holds only if one to three digits stand first and each later group has exactly
    // three; such a text is read at once, without a message.
    QTest::newRow("de 1.234.567,89 with grouping") << de << u"1.234.567,89"_s << 1234567.89 << QStringList{};
    QTest::newRow("de -2.000,00 with grouping") << de << u"-2.000,00"_s << -2000.0 << QStringList{};
    QTest::newRow("de 1.234.567 groups of three in place")
        << de << u"1.234.567"_s << 1234567.0 << QStringList{};
    // One point alone could be grouping or a decimal point, and it is taken as the latter: the
    // fallback reads "1,234", which rounds to 1.23, not 1234.
    QTest::newRow("de 1.234 lone separator falls back")
        << de << u"1.234"_s << 1.23 << QStringList{info(u"1.234"_s)};
    // The group "34" has only two digits, so the point is no grouping. The fallback then makes
    // "12,34,5", and two decimal commas cannot be read.
    QTest::newRow("de 12.34,5 groups out of place fail")
        << de << u"12.34,5"_s << 0.0 << QStringList{info(u"12.34,5"_s), error(u"12,34,5"_s)};
    QTest::newRow("de 1.2345.678 groups out of place fail")
        << de << u"1.2345.678"_s << 0.0 << QStringList{info(u"1.2345.678"_s), error(u"1,2345,678"_s)};
    QTest::newRow("de 1234.567,5 first group too long fails")
        << de << u"1234.567,5"_s << 0.0 << QStringList{info(u"1234.567,5"_s), error(u"1234,567,5"_s)};
    QTest::newRow("de 1.234, without fraction digits fails")
        << de << u"1.234,"_s << 0.0 << QStringList{info(u"1.234,"_s), error(u"1,234,"_s)};
    QTest::newRow("de 1,234.56 English grouping fails")
        << de << u"1,234.56"_s << 0.0 << QStringList{info(u"1,234.56"_s), error(u"1,234,56"_s)};
    QTest::newRow("de empty, silent") << de << QString() << 0.0 << QStringList{};
    // 0.125 and 0.375 are exact in binary, so both are true ties: 12.5 hundredths go to the even
    // 12, 37.5 to the even 38.
    QTest::newRow("de 0,125 half to even down") << de << u"0,125"_s << 0.12 << QStringList{};
    QTest::newRow("de 0,375 half to even up") << de << u"0,375"_s << 0.38 << QStringList{};
    QTest::newRow("de 19,999 rounds up") << de << u"19,999"_s << 20.0 << QStringList{};
    QTest::newRow("de negative with blanks") << de << u" -3,5 "_s << -3.5 << QStringList{};
    QTest::newRow("de exponent") << de << u"1,5E2"_s << 150.0 << QStringList{};
    // Without a point the fallback has nothing to replace, so both lines quote the same text.
    QTest::newRow("de word fails twice")
        << de << u"auf Anfrage"_s << 0.0 << QStringList{info(u"auf Anfrage"_s), error(u"auf Anfrage"_s)};
    QTest::newRow("de currency sign fails")
        << de << u"12,50 €"_s << 0.0 << QStringList{info(u"12,50 €"_s), error(u"12,50 €"_s)};
    // Beyond the range of a double the text counts as unreadable, unlike the tiny number in the
    // next row, which becomes 0 silently.
    QTest::newRow("de too large fails")
        << de << u"1e400"_s << 0.0 << QStringList{info(u"1e400"_s), error(u"1e400"_s)};
    QTest::newRow("de too small for a double reads as 0") << de << u"1e-400"_s << 0.0 << QStringList{};
    QTest::newRow("C 12.50") << c << u"12.50"_s << 12.5 << QStringList{};
    // Where the point is the separator the fallback cannot help.
    QTest::newRow("C 12,50 fails") << c << u"12,50"_s << 0.0
                                   << QStringList{info(u"12,50"_s), error(u"12,50"_s)};
    QTest::newRow("C 0.125") << c << u"0.125"_s << 0.12 << QStringList{};
    // The fallback turns points into commas even where the point is the separator, so the second
    // line shows a comma.
    QTest::newRow("C separator only") << c << u"."_s << 0.0 << QStringList{info(u"."_s), error(u","_s)};
    QTest::newRow("C 1,234,567.89 with grouping") << c << u"1,234,567.89"_s << 1234567.89 << QStringList{};
    // A lone comma is not accepted as grouping here either, and with no point to replace the
    // second try fails on the same text.
    QTest::newRow("C 1,234 lone separator fails")
        << c << u"1,234"_s << 0.0 << QStringList{info(u"1,234"_s), error(u"1,234"_s)};
}

// The discount as the converter reads it: no percent sign, no grouping.
void TestCellCleaning::discountText_data()
{
    // The result stays text, so what cannot be read as a number passes through, as the row "3%5"
    // shows.
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("discount");
    const QChar de(u',');
    const QChar c(u'.');
    QTest::newRow("de plain number unchanged") << de << u"35,5"_s << u"35,5"_s;
    QTest::newRow("de percent sign dropped") << de << u"35,5%"_s << u"35,5"_s;
    QTest::newRow("de percent sign after a blank dropped") << de << u"35,5 %"_s << u"35,5"_s;
    QTest::newRow("de percent sign after a no-break space dropped") << de << u"35,5\u00A0%"_s << u"35,5"_s;
    // Sign and blank go first in effect, then the point of the group: "1.000,5 %" ends as
    // "1000,5". A single point without a decimal comma, as in the next row, is left alone.
    QTest::newRow("de grouping dropped") << de << u"1.000,5 %"_s << u"1000,5"_s;
    QTest::newRow("de lone point stays") << de << u"12.5"_s << u"12.5"_s;
    QTest::newRow("de percent sign alone gives nothing") << de << u"%"_s << QString();
    QTest::newRow("de percent sign inside stays") << de << u"3%5"_s << u"3%5"_s;
    QTest::newRow("C percent sign dropped") << c << u"12.5%"_s << u"12.5"_s;
}

void TestCellCleaning::discountText()
{
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(QString, discount);
    // The function takes no separator as an argument, so the guard must be in place before the
    // call; it lives until the end of the slot.
    test::DecimalSeparatorGuard guard(separator);
    QCOMPARE(DiscountText(text), discount);
}

void TestCellCleaning::parseMoney()
{
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QStringList, messages);
    test::DecimalSeparatorGuard guard(separator);
    test::StringSink errors;
    // Kept as long double because QCOMPARE compares two doubles only approximately, which would
    // let a missing rounding in the last digits pass.
    const long double money = ParseMoney(text, errors);
    // The amount is a double rounded to hundredths, compared exactly.
    QCOMPARE(money, static_cast<long double>(value));
    QCOMPARE(errors.lines, messages);
}

// Each text is read by both functions. The defaults differ, 1 and 0, so a text that cannot be read
// shows as the pair 1 and 0.
void TestCellCleaning::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("vpe");   // 64-bit, default 1
    QTest::addColumn<qint32>("menge"); // 32-bit, default 0

    QTest::newRow("decimal") << u"12"_s << qint64(12) << qint32(12);
    QTest::newRow("leading blanks and sign") << u"  -7"_s << qint64(-7) << qint32(-7);
    QTest::newRow("plus sign") << u"+5"_s << qint64(5) << qint32(5);
    QTest::newRow("dollar hex") << u"$1F"_s << qint64(31) << qint32(31);
    QTest::newRow("x hex") << u"x10"_s << qint64(16) << qint32(16);
    QTest::newRow("0x hex") << u"0xff"_s << qint64(255) << qint32(255);
    // The sign stands before the prefix: hexadecimal 10 is 16, made negative.
    QTest::newRow("0X hex, negative") << u"-0X10"_s << qint64(-16) << qint32(-16);
    QTest::newRow("leading zero is decimal") << u"010"_s << qint64(10) << qint32(10);
    // A zero that was read must stay 0 in the 64-bit column and not turn into the default 1.
    QTest::newRow("zero") << u"0"_s << qint64(0) << qint32(0);
    QTest::newRow("empty") << QString() << qint64(1) << qint32(0);
    QTest::newRow("decimal fraction 2,5") << u"2,5"_s << qint64(1) << qint32(0);
    QTest::newRow("word") << u"Stück"_s << qint64(1) << qint32(0);
    // Blanks are skipped in front only; one behind the digits makes the whole text unreadable.
    QTest::newRow("trailing blank") << u"5 "_s << qint64(1) << qint32(0);
    QTest::newRow("hex digit without prefix") << u"1F"_s << qint64(1) << qint32(0);
    QTest::newRow("prefix only") << u"$"_s << qint64(1) << qint32(0);
    QTest::newRow("sign only") << u"-"_s << qint64(1) << qint32(0);
    // One more than the largest 32-bit value, 2147483647: the 64-bit reading succeeds while the
    // other falls back to 0 instead of wrapping to a negative number.
    QTest::newRow("beyond 32 bits") << u"2147483648"_s << qint64(2147483648) << qint32(0);
    QTest::newRow("32-bit limits") << u"-2147483648"_s << qint64(-2147483648LL)
                                   << std::numeric_limits<qint32>::min();
    QTest::newRow("64-bit maximum") << u"9223372036854775807"_s << std::numeric_limits<qint64>::max()
                                    << qint32(0);
    // The size of the minimum is one more than the maximum, so reading the digits as a signed
    // number and negating afterwards would overflow.
    QTest::newRow("64-bit minimum") << u"-9223372036854775808"_s << std::numeric_limits<qint64>::min()
                                    << qint32(0);
    // One above the maximum gives the default, neither a wrapped nor a clamped value.
    QTest::newRow("beyond 64 bits") << u"9223372036854775808"_s << qint64(1) << qint32(0);
    QTest::newRow("far beyond 64 bits in hex") << u"$1FFFFFFFFFFFFFFFF"_s << qint64(1) << qint32(0);
}

void TestCellCleaning::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(qint64, vpe);
    QFETCH(qint32, menge);
    // The second argument is the default returned for unreadable or too large texts; it has to
    // match the defaults the table assumes.
    QCOMPARE(ReadInt64(text, 1), vpe);
    QCOMPARE(ReadInt32(text, 0), menge);
}

QTEST_GUILESS_MAIN(TestCellCleaning)
#include "TestCellCleaning.moc"

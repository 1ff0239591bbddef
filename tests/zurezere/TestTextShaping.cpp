/*
 * Checks the functions that shape text: fitting to a width, trimming, replacing, wrapping,
 * splitting into lines, formatting and reading numbers, and converting to bytes. Tables of input
 * and expected output drive the tests; the wrapping is also compared with a simpler version in
 * namespace reference, first on chosen rows and then on random lines. Both versions get the same
 * BreakCharSet from BreakCharsOf, and WrapLongText is tied to them as the trimmed result for a
 * line feed, kLongTextBreakChars and width 40. The number tests hold a DecimalSeparatorGuard
 * during their calls, because the expected texts depend on the separator.
 */
#include "testsupport/TestHelpers.h"
#include "zurezere/TextShaping.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <QRandomGenerator>
#include <QtTest>
#include <vector>

using namespace zz;
using namespace Qt::StringLiterals;

namespace {

// Each occurrence switches the no-break state on or off, so a pair of them encloses text that must
// not be cut.
constexpr char16_t kBackspace = 8;

QString Repeat(QChar c, int count)
{
    return QString(count, c);
}

// The wrapping as it was first written: after each cut it reads the new piece again from its
// start. The one-pass wrapping must give the same text for every line.
namespace reference {

// The size test has to come first: a character beyond the set has no bit to look up and is no
// break character.
bool IsBreakChar(const BreakCharSet& set, char16_t c)
{
    return c < set.size() && set[c];
}

// Looks at what follows a cut and moves nothing itself: it passes over break characters and CR LF
// pairs, and returns true if other text comes after them, false if the line ends. existingBreak
// goes in and out. A CR LF sets it and a break character clears it, so the last one passed
// decides; if none is passed, the caller's value stays.
bool SkimAfterBreak(const QString& line, qsizetype from, const BreakCharSet& breakChars, bool& existingBreak)
{
    const qsizetype length = line.size();
    qsizetype i = from;
    while (i < length) {
        if (IsBreakChar(breakChars, line.at(i).unicode())) {
            existingBreak = false;
            ++i;
        } else if (line.at(i) == u'\r' && i + 1 < length && line.at(i + 1) == u'\n') {
            // Reached only when CR is not in the break set, since that test comes first. A CR
            // without LF after it counts as ordinary text and ends the loop.
            existingBreak = true;
            i += 2;
        } else {
            return true;
        }
    }
    return false;
}

// Returns line with break strings inserted; no character is dropped or replaced. Positions count
// from 1. A piece ends at an existing break string, or at the last break character once maxColumn
// characters are read. For "aaa bbb ccc" with "<br>", a blank and width 5, reading the first b of
// "bbb" raises column to 6, the cut falls after position 4, and reading starts again at position
// 5. The result is "aaa <br>bbb <br>ccc".
QString WrapAtBreakChars(const QString& line, const QString& breakString, const BreakCharSet& breakChars,
                         int maxColumn)
{
    const qsizetype length = line.size();
    const qsizetype breakLength = breakString.size();
    // Turns the 1-based position into the 0-based index that QString uses.
    const auto at = [&line](qsizetype position) { return line.at(position - 1).unicode(); };

    QString result;
    qsizetype position = 1;
    // The column of the next character to read, so after n characters of a piece it stands at n +
    // 1.
    qsizetype column = 1;
    qsizetype pieceStart = 1;
    // The last place where a cut is allowed. It is not reset after a cut; the comparison with
    // pieceStart tells whether it still belongs to the current piece.
    qsizetype breakPosition = 0;
    bool noBreak = false;
    bool existingBreak = false;

    while (position <= length) {
        const char16_t c = at(position);
        // A valid pair is stepped over as a whole: one step here and one at the shared increments
        // below, so it takes two columns and no cut can fall between its halves. A lone half takes
        // one column. Neither can become a break position.
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && position < length && QChar::isLowSurrogate(at(position + 1))) {
                ++position;
                ++column;
            }
        } else {
            // The switch comes before the break tests, so an opening backspace is already inside
            // the zone and cannot be a break, while a closing one is outside again and can.
            if (c == kBackspace)
                noBreak = !noBreak;
            if (!noBreak) {
                // The break string is tested before the break characters, because a character such
                // as LF may belong to both and must then count as an existing break. Near the end
                // of the line mid() returns fewer characters, so a break string that is cut short
                // does not match.
                if (breakLength > 0 && line.mid(position - 1, breakLength) == breakString) {
                    existingBreak = true;
                    // Moves to the last character of the break string, so the piece takes in the
                    // whole string and does not end within it.
                    position += breakLength - 1;
                    breakPosition = position;
                } else if (IsBreakChar(breakChars, c)) {
                    breakPosition = position;
                }
            }
        }

        ++position;
        ++column;

        // An existing break cuts at any width. A cut for width also needs a break position after
        // the first character of the piece; otherwise a leading blank would be cut off alone, and
        // a long word runs on to its next break character. In both cases pieceStart moves forward,
        // so the loop ends even for width 0.
        if (!noBreak && (existingBreak || (column > maxColumn && breakPosition > pieceStart))) {
            column = 1;
            result += line.mid(pieceStart - 1, breakPosition - pieceStart + 1);
            // A break string is wanted only if something other than break characters follows.
            // After a closing backspace the following text is not looked through; it is enough
            // that the line goes on.
            bool skimStoppedInside = position <= length;
            if (c != kBackspace)
                skimStoppedInside = SkimAfterBreak(line, position - 1, breakChars, existingBreak);
            // In "aaa b  " with width 5 only blanks follow the b, so nothing is inserted; in "aaa
            // b  c" the c is found and the break string goes in after "aaa ".
            if (skimStoppedInside && !existingBreak)
                result += breakString;
            // Reading goes back to just after the cut, and the characters beyond it are read a
            // second time. The no-break state is right for that: a cut is made only while it is
            // off, and a break position is never recorded inside a zone.
            pieceStart = breakPosition + 1;
            position = pieceStart;
            existingBreak = false;
        }
    }
    // Adds what is left after the last cut. When the cut fell on the last character, pieceStart is
    // length + 1 and nothing is left.
    if (pieceStart <= length)
        result += line.mid(pieceStart - 1);
    return result;
}

} // namespace reference

// Characters beyond the size of the set are left out, which agrees with IsBreakChar, where they
// are no break characters either.
BreakCharSet BreakCharsOf(const QString& chars)
{
    BreakCharSet set;
    for (const QChar c : chars) {
        if (c.unicode() < set.size())
            set.set(c.unicode());
    }
    return set;
}

// The characters at which WrapLongText may cut. The comparison in onePassWrapReadsAsBefore holds
// only while both use the same ones.
const QString kLongTextBreakChars = u"\t\n\r ,;"_s;

} // namespace

class TestTextShaping : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitToWidth_data();
    void fitToWidth();
    void trim_data();
    void trim();
    void replaceEvery_data();
    void replaceEvery();
    void wrapLongText_data();
    void wrapLongText();
    void wrapAtBreakCharsKeepsExistingBreaks();
    void surrogatePairsAreNeverSplit();
    void onePassWrapReadsAsBefore_data();
    void onePassWrapReadsAsBefore();
    void onePassWrapReadsAsBeforeOnMixedText();
    void splitLines_data();
    void splitLines();
    void toHundredths_data();
    void toHundredths();
    void formatGeneral_data();
    void formatGeneral();
    void formatGeneralRoundsToFifteenDigits();
    void readLocaleNumber_data();
    void readLocaleNumber();
    void toZurezereCodepage_data();
    void toZurezereCodepage();
};

void TestTextShaping::fitToWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    const QString fortyFive = u"Kupferrohr hart in Stangen zu 5 m, DIN EN 10"_s + u'5';
    // The row below is named after this length, and a check here reports a changed text before any
    // row runs.
    QCOMPARE(fortyFive.size(), 45);
    QTest::newRow("45 characters cut to 40") << fortyFive << 40 << fortyFive.left(40);
    QTest::newRow("empty padded to 35") << QString() << 35 << Repeat(u' ', 35);
    QTest::newRow("short padded to 80") << u"Info"_s << 80 << u"Info"_s + Repeat(u' ', 76);
    QTest::newRow("exact width unchanged") << u"abc"_s << 3 << u"abc"_s;
    // Padding goes by length alone: the blank that the text brings along counts as one of the four
    // columns.
    QTest::newRow("trailing blanks kept, then padded") << u"a "_s << 4 << u"a   "_s;
    QTest::newRow("width 0") << u"abc"_s << 0 << QString();
}

void TestTextShaping::fitToWidth()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(FitToWidth(text, width), expected);
}

void TestTextShaping::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks") << u"  a b  "_s << u"a b"_s;
    // Characters up to U+0020 are removed at both ends. QString::trimmed() could not take the
    // place of Trim: it leaves U+0001 standing and removes the no-break space, which a row below
    // expects to stay.
    QTest::newRow("tab CR LF and other controls at the ends") << u"\t\r\n\x01x\x1F\n"_s << u"x"_s;
    QTest::newRow("controls inside stay") << u"\ta\tb\t"_s << u"a\tb"_s;
    QTest::newRow("only controls and blanks") << u" \t\r\n "_s << QString();
    QTest::newRow("no-break space is no blank") << u"\u00A0a\u00A0"_s << u"\u00A0a\u00A0"_s;
    QTest::newRow("DEL (127) is kept") << u"\x7F"_s << u"\x7F"_s;
}

void TestTextShaping::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Trim(text), expected);
}

void TestTextShaping::replaceEvery_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("run of five blanks, two by one") << u"  "_s << u" "_s << u"a     b"_s << u"a b"_s;
    // Replacing goes on until the pattern no longer occurs: 7 blanks become 4, and those 4 become
    // 1. A single pass would stop at 4.
    QTest::newRow("run of seven blanks, four by one") << u"    "_s << u" "_s << u"a       b"_s << u"a b"_s;
    QTest::newRow("four by one leaves a run of three") << u"    "_s << u" "_s << u"a   b"_s << u"a   b"_s;
    QTest::newRow("several runs") << u"  "_s << u" "_s << u"  a  b   c    "_s << u" a b c "_s;
    // Each replacement completes a new "ab" with the letter before it: aaab, aab, ab, b. A search
    // that only moves forward from the replaced place would miss these.
    QTest::newRow("replacement forms a new occurrence before it") << u"ab"_s << u"b"_s << u"aaab"_s << u"b"_s;
    QTest::newRow("no occurrence") << u"  "_s << u" "_s << u"a b"_s << u"a b"_s;
    QTest::newRow("empty text") << u"  "_s << u" "_s << QString() << QString();
}

void TestTextShaping::replaceEvery()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceEvery(pattern, replacement, text), expected);
}

void TestTextShaping::wrapLongText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");

    const QString copperPipe = u"Kupferrohr hart in Stangen zu 5 m, DIN EN 1057, blank, "
                               u"fuer Trinkwasser- und Heizungsinstallationen geeignet"_s;
    // 39 + 38 + 31 = 108, so the three pieces hold the whole text and the blank at each cut stays
    // at the end of its piece.
    QCOMPARE(copperPipe.size(), 108);
    QTest::newRow("108 characters in pieces of 39, 38 and 31")
        << copperPipe
        << QStringList{u"Kupferrohr hart in Stangen zu 5 m, DIN "_s,
                       u"EN 1057, blank, fuer Trinkwasser- und "_s, u"Heizungsinstallationen geeignet"_s};

    const QString word45 = Repeat(u'W', 45);
    // At column 40 there is no break character to go back to. The first one is the blank at
    // position 46, and the cut follows it at once.
    QTest::newRow("a word of 45 characters runs on to its blank")
        << word45 + u" und mehr"_s << QStringList{word45 + u' ', u"und mehr"_s};

    // Comma at 39, letter at 40, blank at 41: the piece ends after the comma.
    const QString upToComma = Repeat(u'a', 38) + u',';
    QTest::newRow("comma at 39, letter at 40")
        << upToComma + u"b rest"_s << QStringList{upToComma, u"b rest"_s};

    // Reading the 40th character already asks for a cut at the blank, but nothing follows in the
    // line, so no line feed is inserted and the text stays whole.
    QTest::newRow("exactly 40 characters stay one piece")
        << Repeat(u'a', 20) + u' ' + Repeat(u'b', 19)
        << QStringList{Repeat(u'a', 20) + u' ' + Repeat(u'b', 19)};
    // The blank is no place to cut because it is the first character of the piece. It is missing
    // from the expected text because WrapLongText trims its result.
    QTest::newRow("a break character first in the piece does not cut")
        << u' ' + Repeat(u'x', 50) << QStringList{Repeat(u'x', 50)};
    QTest::newRow("semicolon and tab are break characters")
        << Repeat(u'a', 30) + u';' + Repeat(u'b', 20) + u'\t' + u"c"_s
        << QStringList{Repeat(u'a', 30) + u';', Repeat(u'b', 20) + u"\tc"_s};
    QTest::newRow("empty") << QString() << QStringList{QString()};

    // Text between two backspace characters is never broken, whatever its length.
    const QString zone = QChar(kBackspace) + Repeat(u'z', 30) + u' ' + Repeat(u'z', 30) + QChar(kBackspace);
    // The width is exceeded inside the zone, but the cut has to wait for the closing backspace and
    // then falls back to the blank after "Anfang". The zone is now a piece of its own; the next
    // place to cut is the blank behind it.
    QTest::newRow("no-break zone stays whole")
        << u"Anfang "_s + zone + u" Ende"_s << QStringList{u"Anfang "_s, zone + u' ', u"Ende"_s};
}

void TestTextShaping::wrapLongText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(WrapLongText(text), pieces.join(u'\n'));
}

void TestTextShaping::wrapAtBreakCharsKeepsExistingBreaks()
{
    BreakCharSet blank;
    blank.set(' ');
    // An existing break string ends the piece at once and is not doubled.
    QCOMPARE(WrapAtBreakChars(u"ab|cd ef"_s, u"|"_s, blank, 40), u"ab|cd ef"_s);
    // A multi-character break string is kept whole, and inserted between pieces.
    QCOMPARE(WrapAtBreakChars(u"aaa bbb ccc"_s, u"<br>"_s, blank, 5), u"aaa <br>bbb <br>ccc"_s);
    // Shows that the cut falls behind the last character of the break string: "aa<br>" is one
    // piece, and "bbb ccc" fits into the width.
    QCOMPARE(WrapAtBreakChars(u"aa<br>bbb ccc"_s, u"<br>"_s, blank, 40), u"aa<br>bbb ccc"_s);
    // Break characters after the cut that run to the end of the line add no break string.
    QCOMPARE(WrapAtBreakChars(u"aaa b  "_s, u"|"_s, blank, 5), u"aaa b  "_s);
    // The differing counterpart to the row above: the c after the blanks is enough for a break
    // string to be inserted.
    QCOMPARE(WrapAtBreakChars(u"aaa b  c"_s, u"|"_s, blank, 5), u"aaa |b  c"_s);
    // A CR LF right after the cut is a break already: none is added before it.
    QCOMPARE(WrapAtBreakChars(u"aaa b\r\nc"_s, u"|"_s, blank, 5), u"aaa b\r\nc"_s);
    QCOMPARE(WrapAtBreakChars(u"aaa b c"_s, u"|"_s, blank, 5), u"aaa |b c"_s);
}

void TestTextShaping::surrogatePairsAreNeverSplit()
{
    // A pair counts two columns and is never a break character, wherever the cut falls.
    const QString pair = u"\U0001F600"_s;
    QCOMPARE(pair.size(), 2);
    // With 30 to 42 letters in front, the pair moves from well before column 40 across it to
    // behind it, so each way in which it can meet the limit occurs.
    for (int before = 30; before <= 42; ++before) {
        const QString text = Repeat(u'a', before) + pair + u' ' + Repeat(u'b', 10) + u' ' + Repeat(u'c', 30);
        const QString wrapped = WrapLongText(text);
        // Without the inserted line feeds the text must be the old one: wrapping neither loses nor
        // swaps a character.
        QCOMPARE(QString(wrapped).remove(u'\n'), text);
        for (qsizetype i = 0; i < wrapped.size(); ++i) {
            if (wrapped.at(i) == u'\n') {
                // i - 1 and i + 1 are valid indexes, because the trimmed result neither begins nor
                // ends with a line feed.
                QVERIFY2(!wrapped.at(i - 1).isHighSurrogate(), qPrintable(QString::number(before)));
                QVERIFY(!wrapped.at(i + 1).isLowSurrogate());
            }
        }
    }
    // The pair counts two columns: with it the piece reaches column 40 and is cut at the blank
    // before it, not at the blank after it.
    QCOMPARE(WrapLongText(Repeat(u'a', 19) + u' ' + Repeat(u'a', 18) + pair + u" b"_s),
             Repeat(u'a', 19) + u" \n"_s + Repeat(u'a', 18) + pair + u" b"_s);
}

// The rows hold no expected text, since the reference version supplies it. They are chosen for the
// places where a reader that does not go back could differ: at the width, after a cut, in no-break
// zones and around existing breaks.
void TestTextShaping::onePassWrapReadsAsBefore_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("breakString");
    QTest::addColumn<QString>("breakChars");
    QTest::addColumn<int>("maxColumn");

    const QString bs = QString(QChar(kBackspace));
    const QString pair = u"\U0001F600"_s;
    const QString nbsp = u"\u00A0"_s;
    const QString lb = kLongTextBreakChars;
    const QString words = u"Kupferrohr hart in Stangen zu 5 m, DIN EN 1057; blank, fuer Trinkwasser- und "
                          u"Heizungsinstallationen geeignet, Laenge 5 m"_s;

    QTest::newRow("empty") << QString() << u"\n"_s << lb << 40;
    QTest::newRow("only break characters") << u" , ; \t "_s << u"\n"_s << lb << 3;
    QTest::newRow("exactly the width") << Repeat(u'a', 20) + u' ' + Repeat(u'b', 19) << u"\n"_s << lb << 40;
    QTest::newRow("one past the width") << Repeat(u'a', 20) + u' ' + Repeat(u'b', 20) << u"\n"_s << lb << 40;
    QTest::newRow("one word longer than the width") << Repeat(u'w', 95) + u" x"_s << u"\n"_s << lb << 40;
    QTest::newRow("words, many pieces") << words + u' ' + words + u' ' + words << u"\n"_s << lb << 40;
    QTest::newRow("words, narrow") << words << u"\n"_s << lb << 7;
    QTest::newRow("width 1") << u"a b,c;d e"_s << u"\n"_s << lb << 1;
    // The limit is exceeded from the first character on, yet a piece still needs a break character
    // after its first one, so "ab " is the first piece.
    QTest::newRow("width 0") << u"ab cd ef"_s << u"|"_s << lb << 0;
    QTest::newRow("break character first and last")
        << u" "_s + Repeat(u'x', 45) + u" "_s << u"\n"_s << lb << 40;
    // The comma is the 40th character and ends the first piece. The blank behind it opens the next
    // piece, where it is no place to cut.
    QTest::newRow("break characters at column 40 and 41")
        << Repeat(u'a', 39) + u", b"_s + Repeat(u'c', 40) << u"\n"_s << lb << 40;
    QTest::newRow("leading and trailing blanks") << u"   "_s + words + u"    "_s << u"\n"_s << lb << 40;
    // The cut falls after the second blank, at column 40. The four blanks left over go to the next
    // piece, and the b behind them calls for a break string; in the next row there is no b and
    // none is inserted.
    QTest::newRow("run of blanks after the cut, then text")
        << Repeat(u'a', 38) + u"      b"_s << u"|"_s << u" "_s << 40;
    QTest::newRow("run of blanks after the cut to the end")
        << Repeat(u'a', 38) + u"      "_s << u"|"_s << u" "_s << 40;
    QTest::newRow("umlauts") << u"Größe Übermaß äöü ÄÖÜ ß Straße Maßband Fußweg"_s << u"\n"_s << lb << 10;
    QTest::newRow("no-break spaces are no break characters")
        << Repeat(u'a', 30) + nbsp + Repeat(u'b', 20) + u' ' + u"c"_s << u"\n"_s << lb << 40;
    // The literal is split after some of the hex escapes, because a letter from a to f right
    // behind one would be read as a further digit. The parts are joined before repeated() is
    // applied, so it repeats the whole text.
    QTest::newRow("control characters") << u"a\x01"
                                           u"b\x1F"
                                           u"c \x7F d\x0B"
                                           u"e\x0C"
                                           u"f"_s.repeated(6)
                                        << u"\n"_s << lb << 8;
    for (int before = 36; before <= 41; ++before) {
        QTest::addRow("pair after %d letters", before)
            << Repeat(u'a', before) + pair + u' ' + Repeat(u'b', 10) + u' ' + Repeat(u'c', 30) << u"\n"_s
            << lb << 40;
    }
    QTest::newRow("pairs only") << pair.repeated(30) << u"\n"_s << lb << 5;
    // Two pairs and a blank make exactly 5 columns, so each cut falls on a blank that stands right
    // at the limit.
    QTest::newRow("pairs between blanks") << (pair + pair + u' ').repeated(20) << u"\n"_s << lb << 5;
    QTest::newRow("lone halves") << u"ab\xD83D cd \xDE00"
                                    u"ef \xD83D"_s.repeated(5)
                                 << u"\n"_s << lb << 6;
    QTest::newRow("existing LF breaks") << u"eins zwei\ndrei vier fuenf\nsechs"_s << u"\n"_s << lb << 8;
    QTest::newRow("LF right at the cut")
        << Repeat(u'a', 39) + u'\n' + Repeat(u'b', 50) << u"\n"_s << lb << 40;
    QTest::newRow("CR LF after the cut") << u"aaa b\r\nc aaa b\r\n"_s << u"|"_s << u" "_s << 5;
    QTest::newRow("CR LF after the cut, CR LF break string")
        << u"aaa b\r\nc aaa bb cc dd\r\n"_s << u"\r\n"_s << u" "_s << 5;
    QTest::newRow("lone CR and LF CR") << u"abc def\rghi jkl\n\rmno pqr"_s << u"\n"_s << lb << 4;
    QTest::newRow("multi-character break string")
        << u"aaa bbb ccc<br>dd ee ff <b gg"_s << u"<br>"_s << u" "_s << 5;
    QTest::newRow("break string cut short at the end") << u"aaa bbb <b"_s << u"<br>"_s << u" "_s << 5;
    QTest::newRow("break string beyond U+00FF") << u"aaa bbb €| cc €dd"_s << u"€|"_s << u" "_s << 5;
    // With an empty break string there is nothing to insert and nothing to find, so the line must
    // come back unchanged, although cuts are still worked out.
    QTest::newRow("no break string") << words << QString() << lb << 12;
    QTest::newRow("no-break zone") << u"Anfang "_s + bs + Repeat(u'z', 30) + u' ' + Repeat(u'z', 30) + bs +
                                          u" Ende und noch mehr Text"_s
                                   << u"\n"_s << lb << 40;
    // The zone never closes, so no cut is possible after the backspace. "aaa " is split off before
    // it, and from "bbb " on the line stays one piece, far beyond width 5.
    QTest::newRow("no-break zone left open")
        << u"aaa bbb "_s + bs + u"ccc ddd eee fff"_s << u"\n"_s << lb << 5;
    QTest::newRow("backspace at the cut")
        << u"aaa b"_s + bs + u"cc"_s + bs + u" dd ee"_s << u"|"_s << u" "_s << 5;
    // The line feed inside the zone equals the break string but must not end a piece there.
    QTest::newRow("no-break zone holds the break string")
        << u"aa "_s + bs + u"b\nb c"_s + bs + u" d e f"_s << u"\n"_s << lb << 3;
    // Only the closing backspace of each zone can serve as a break; the opening one already
    // belongs to the zone.
    QTest::newRow("backspace is a break character too")
        << (u"ab"_s + bs + u"cd "_s).repeated(6) << u"|"_s << u" "_s + bs << 4;
    // The first backspace opens a zone, so the break string that it begins is not recognised. The
    // second closes the zone, and its break string ends the piece.
    QTest::newRow("break string begins with a backspace")
        << (u"ab"_s + bs + u"|cd "_s).repeated(6) << bs + u"|"_s << u" "_s << 4;
}

void TestTextShaping::onePassWrapReadsAsBefore()
{
    QFETCH(QString, line);
    QFETCH(QString, breakString);
    QFETCH(QString, breakChars);
    QFETCH(int, maxColumn);
    const BreakCharSet set = BreakCharsOf(breakChars);
    QCOMPARE(WrapAtBreakChars(line, breakString, set, maxColumn),
             reference::WrapAtBreakChars(line, breakString, set, maxColumn));
    // For these arguments WrapLongText must give the same text apart from trimming, which ties its
    // fixed width, characters and line feed to the general function.
    if (breakString == u"\n" && breakChars == kLongTextBreakChars && maxColumn == 40)
        QCOMPARE(WrapLongText(line), Trim(reference::WrapAtBreakChars(line, breakString, set, maxColumn)));
}

void TestTextShaping::onePassWrapReadsAsBeforeOnMixedText()
{
    // Texts drawn from the characters the wrapping treats apart, each with every width up to
    // past its length and several break strings: the places where a cut falls are many more than
    // a table can name.
    const QList<QString> pieces{u"a"_s,      u"b"_s,      u"ä"_s,    u" "_s,          u","_s,
                                u";"_s,      u"\t"_s,     u"\r"_s,   u"\n"_s,         u"\r\n"_s,
                                u"\b"_s,     u"\u00A0"_s, u"€"_s,    u"\U0001F600"_s, u"\xD83D"_s,
                                u"\xDE00"_s, u"|"_s,      u"<br>"_s, u"x"_s,          u"y"_s};
    const QList<QString> breakStrings{u"\n"_s, u"|"_s, u"<br>"_s, u"\r\n"_s, u"€"_s, QString()};
    // '|' is both a break character and, in one of the rounds, the break string, so the order of
    // the two tests matters here too.
    const BreakCharSet set = BreakCharsOf(kLongTextBreakChars + u'|');
    // A fixed seed gives the same lines in every run, so a reported difference can be repeated.
    QRandomGenerator random(20240611);
    for (int sample = 0; sample < 400; ++sample) {
        QString line;
        // The upper bound is not included: a line is made of 1 to 29 pieces, some of them longer
        // than one character.
        const int count = random.bounded(1, 30);
        for (int k = 0; k < count; ++k)
            line += pieces.at(random.bounded(pieces.size()));
        for (const QString& breakString : breakStrings) {
            // At width line.size() + 1 the column can no longer exceed the limit, so only existing
            // break strings end a piece. Together with width 0 this covers both extremes.
            for (int maxColumn = 0; maxColumn <= line.size() + 1; ++maxColumn) {
                const QString expected = reference::WrapAtBreakChars(line, breakString, set, maxColumn);
                if (WrapAtBreakChars(line, breakString, set, maxColumn) != expected) {
                    // Percent encoding makes control characters and blanks visible in the message.
                    // QFAIL leaves the function, so only the first difference is reported.
                    QFAIL(qPrintable(u"line \""_s + QString::fromLatin1(line.toUtf8().toPercentEncoding()) +
                                     u"\" break \""_s + breakString + u"\" width "_s +
                                     QString::number(maxColumn)));
                }
            }
        }
    }
}

void TestTextShaping::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF, lone CR, lone LF")
        << u"a\r\nb\rc\nd"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("break at the end starts no line") << u"a\r\n"_s << QStringList{u"a"_s};
    QTest::newRow("empty lines inside are kept") << u"a\n\nb"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("empty text gives no lines") << QString() << QStringList{};
    QTest::newRow("only a break") << u"\n"_s << QStringList{QString()};
    // 0x0B, 0x0C and 0x0E are the neighbours of CR (0x0D). A test for a range of control
    // characters in place of CR and LF themselves would split the line here.
    QTest::newRow("controls below CR and umlauts stay in the line")
        << u"\tä\x0B\x0C\x0E\rÖ\x01\n\U0001F600\r\n"_s
        << QStringList{u"\tä\x0B\x0C\x0E"_s, u"Ö\x01"_s, u"\U0001F600"_s};
    // The last CR has no character after it that could be the LF of a pair; it must end the line
    // without reading past the text.
    QTest::newRow("text ends in a lone CR after a long line")
        << QString(50, u'x') + u"\r\ny\r"_s << QStringList{QString(50, u'x'), u"y"_s};
}

void TestTextShaping::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitLines(text), lines);
}

void TestTextShaping::toHundredths_data()
{
    // ok tells whether a text comes back at all. Where it is false, the expected text is only a
    // filler and is not compared.
    QTest::addColumn<long double>("amount");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0 gives empty") << 0.0L << true << QString();
    QTest::newRow("negative zero gives empty") << -0.0L << true << QString();
    // Amounts arrive as doubles rounded to hundredths.
    QTest::newRow("19.99") << static_cast<long double>(19.99) << true << u"1999"_s;
    QTest::newRow("-5") << -5.0L << true << u"-500"_s;
    // 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 are true halves; each goes to the even
    // neighbour, 12 and 38.
    QTest::newRow("0.125 half to even down") << 0.125L << true << u"12"_s;
    QTest::newRow("0.375 half to even up") << 0.375L << true << u"38"_s;
    // Only an amount of zero gives the empty text. An amount that merely rounds to zero is written
    // as "0".
    QTest::newRow("0.004 rounds to 0") << 0.004L << true << u"0"_s;
    // In hundredths this is 9223372036854775800, just below the largest signed 64-bit value, which
    // ends in 5807; one more whole unit ends in 5900 and no longer fits. Doubles of this size are
    // 16 apart, so the two rows need the finer steps of long double.
    QTest::newRow("near the 64-bit limit") << 92233720368547758.0L << true << u"9223372036854775800"_s;
    QTest::newRow("just beyond 64 bits") << 92233720368547759.0L << false << QString();
    QTest::newRow("beyond 64 bits") << 1e17L << false << QString();
    QTest::newRow("beyond 64 bits, negative") << -1e17L << false << QString();
    QTest::newRow("infinity") << std::numeric_limits<long double>::infinity() << false << QString();
}

void TestTextShaping::toHundredths()
{
    QFETCH(long double, amount);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    const std::optional<QString> text = ToHundredths(amount);
    QCOMPARE(text.has_value(), ok);
    if (ok)
        QCOMPARE(*text, expected);
}

void TestTextShaping::formatGeneral_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("expected");
    const QChar comma(u',');
    const QChar point(u'.');
    QTest::newRow("de 9.5") << comma << 9.5L << u"9,5"_s;
    QTest::newRow("de 10") << comma << 10.0L << u"10"_s;
    QTest::newRow("de -2500") << comma << -2500.0L << u"-2500"_s;
    QTest::newRow("de 1234.56") << comma << 1234.56L << u"1234,56"_s;
    QTest::newRow("C 1234.56") << point << 1234.56L << u"1234.56"_s;
    QTest::newRow("de 0") << comma << 0.0L << u"0"_s;
    QTest::newRow("de 0.1 of a double") << comma << static_cast<long double>(0.1) << u"0,1"_s;
    QTest::newRow("de 15 digits kept") << comma << 123456789012345.0L << u"123456789012345"_s;
    QTest::newRow("de 16th digit rounded") << comma << 1.0000000000000006L << u"1"_s;
    QTest::newRow("de 15 significant fraction") << comma << 0.123456789012345678L << u"0,123456789012346"_s;
    QTest::newRow("de below 1E15 stays fixed") << comma << 999999999999999.0L << u"999999999999999"_s;
    QTest::newRow("de 1E15 exponent") << comma << 1e15L << u"1E15"_s;
    QTest::newRow("de -15 digits whole") << comma << -999999999999999.0L << u"-999999999999999"_s;
    QTest::newRow("de -1E15 exponent") << comma << -1e15L << u"-1E15"_s;
    // The sixteen digits exceed the fifteen that are kept, and the value is above 1E15, so the
    // number appears rounded and with an exponent.
    QTest::newRow("de whole 2^53 + 1 rounded") << comma << 9007199254740993.0L << u"9,00719925474099E15"_s;
    // The form is chosen after rounding: the value lies below 1E15, but fifteen digits round it up
    // to 1E15.
    QTest::newRow("de rounds up to 1E15") << comma << 999999999999999.9L << u"1E15"_s;
    QTest::newRow("de 1.5E20") << comma << -1.5e20L << u"-1,5E20"_s;
    // The fixed form reaches down to 0.00001, further than "%.15Lg", which changes to an exponent
    // below 0.0001. The comparison with the C library further down therefore stops at 0.0001.
    QTest::newRow("de 0.00001 fixed") << comma << 0.00001L << u"0,00001"_s;
    QTest::newRow("de below 0.00001 exponent") << comma << 0.0000012L << u"1,2E-6"_s;
}

void TestTextShaping::formatGeneral()
{
    QFETCH(QChar, separator);
    QFETCH(long double, value);
    QFETCH(QString, expected);
    // Held in a named variable so that it lives until the end of the function; an unnamed
    // temporary would be gone before FormatGeneral runs.
    test::DecimalSeparatorGuard guard(separator);
    QCOMPARE(FormatGeneral(value), expected);
}

void TestTextShaping::formatGeneralRoundsToFifteenDigits()
{
    // Between 0.0001 and 1E15 the general form is what the C library's "%.15Lg" gives: fifteen
    // significant digits, correctly rounded, without trailing zeros.
    test::DecimalSeparatorGuard guard(QChar(u'.'));
    std::vector<long double> values;
    for (int i = 1; i <= 200000; i += 7) {
        values.push_back(static_cast<long double>(i) / 100.0L);
        // The same quotient as above but computed in double, so its error lies in the digits
        // around the seventeenth and must vanish in the rounding.
        values.push_back(static_cast<long double>(static_cast<double>(i) / 100.0));
        values.push_back(static_cast<long double>(i) / 1000.0L);
        values.push_back(static_cast<long double>(static_cast<double>(i) * 0.0001));
        values.push_back(static_cast<long double>(i) * 1234567.0L / 100.0L);
    }
    // Next to the places where the fifteenth digit changes, and numbers of many digits.
    for (const long double base : {1234.56789012345L, 0.123456789012345L, 99999999999999.5L, 0.3L,
                                   12345678901234.56L, 0.0001L, 9.99999999999999L}) {
        long double below = base;
        long double above = base;
        for (int step = 0; step < 40; ++step) {
            values.push_back(below);
            values.push_back(above);
            // Each step goes to the next representable number, downwards and upwards, which gives
            // 40 values on each side of the base with the base itself as the first.
            below = std::nextafter(below, 0.0L);
            above = std::nextafter(above, 1e30L);
        }
        // The shift is less than half a unit of the fifteenth digit, whatever the first digits of
        // the base are.
        values.push_back(base * (1 - 0.3e-15L));
        values.push_back(base * (1 + 0.3e-15L));
    }
    values.push_back(static_cast<long double>(0.1 + 0.2));
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A simple generator with a fixed start. The unsigned product wraps around at 64 bits,
        // which is well defined, so every run gets the same values.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 53 bits, and dividing by 2 to the power of 53 gives a number from 0 up
        // to but not including 1.
        const long double mantissa = static_cast<long double>(state >> 11) / 9007199254740992.0L;
        // i % 18 - 3 runs from -3 to 14, so the values spread over the range in which the two
        // forms can be compared.
        values.push_back(mantissa * std::pow(10.0L, static_cast<long double>(i % 18 - 3)));
    }

    int compared = 0;
    for (const long double value : values) {
        // Whole numbers and values outside the range are skipped and not counted; the rows of
        // formatGeneral_data cover such cases.
        if (!(value >= 0.0001L && value < 1e15L) || value == std::floor(value))
            continue;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15Lg", value);
        const QString expected = QString::fromLatin1(buffer);
        // The negative value must give the same digits behind a minus sign, so rounding may not
        // depend on the sign.
        if (FormatGeneral(value) != expected || FormatGeneral(-value) != u'-' + expected) {
            // The buffer is used again for 25 digits, enough to tell which neighbouring value
            // failed; expected already holds its own copy.
            std::snprintf(buffer, sizeof buffer, "%.25Lg", value);
            QFAIL(qPrintable(u"%1: %2"_s.arg(QString::fromLatin1(buffer), FormatGeneral(value))));
        }
        ++compared;
    }
    // Guards against a loop that passes because nearly all values were skipped.
    QVERIFY(compared > 100000);
}

void TestTextShaping::readLocaleNumber_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    const QChar comma(u',');
    const QChar point(u'.');
    QTest::newRow("de 12,5") << comma << u"12,5"_s << true << 12.5;
    QTest::newRow("de -3") << comma << u"-3"_s << true << -3.0;
    QTest::newRow("de +0,25") << comma << u"+0,25"_s << true << 0.25;
    QTest::newRow("C 12.5") << point << u"12.5"_s << true << 12.5;
    QTest::newRow("de point is malformed") << comma << u"12.5"_s << false << 0.0;
    QTest::newRow("C comma is malformed") << point << u"12,5"_s << false << 0.0;
    // A thousands separator is not skipped but makes the whole text unreadable. Where ok is false,
    // value is only a filler.
    QTest::newRow("de thousands separator") << comma << u"1.234,5"_s << false << 0.0;
    QTest::newRow("de two separators") << comma << u"1,2,3"_s << false << 0.0;
    QTest::newRow("empty") << comma << QString() << false << 0.0;
    QTest::newRow("sign only") << comma << u"-"_s << false << 0.0;
    QTest::newRow("separator only") << comma << u","_s << false << 0.0;
    QTest::newRow("percent sign") << comma << u"10%"_s << false << 0.0;
    QTest::newRow("sign inside") << comma << u"1-2"_s << false << 0.0;
    QTest::newRow("letter") << comma << u"abc"_s << false << 0.0;
    // U+0661 is a digit to Unicode and to QChar::isDigit(), but no digit for this reader.
    QTest::newRow("Arabic-Indic digit") << comma << u"\u0661"_s << false << 0.0;
}

void TestTextShaping::readLocaleNumber()
{
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    test::DecimalSeparatorGuard guard(separator);
    const std::optional<long double> number = ReadLocaleNumber(text);
    QCOMPARE(number.has_value(), ok);
    if (ok)
        QCOMPARE(static_cast<double>(*number), value);
}

void TestTextShaping::toZurezereCodepage_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");
    // ö becomes 94 and ß becomes E1, not their Windows-1252 bytes F6 and DF. Only the seven umlaut
    // letters are mapped this way; é in a row below keeps its Windows-1252 byte E9.
    QTest::newRow("Größe") << u"Größe"_s << QByteArray::fromHex("477294E165");
    // 35 20 is "5 ", so the single euro sign becomes the four bytes 1B 74 13 D5. The result can
    // thus be longer than the line.
    QTest::newRow("5 €") << u"5 €"_s << QByteArray::fromHex("35201B7413D5");
    QTest::newRow("Café keeps its Windows-1252 é") << u"Café"_s << QByteArray::fromHex("436166E9");
    QTest::newRow("all seven umlaut letters") << u"äöüÄÖÜß"_s << QByteArray::fromHex("8494818E999AE1");
    QTest::newRow("other Windows-1252 letters") << u"Š‰ñ"_s << QByteArray::fromHex("8A89F1");
    QTest::newRow("no Windows-1252 form") << u"α"_s << QByteArray("?");
    // The character takes two UTF-16 units but must give one question mark, so the pair has to be
    // read as a whole.
    QTest::newRow("outside the BMP is one ?") << u"a\U0001F600b"_s << QByteArray("a?b");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestTextShaping::toZurezereCodepage()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToZurezereCodepage(line), bytes);
}

QTEST_GUILESS_MAIN(TestTextShaping)
#include "TestTextShaping.moc"

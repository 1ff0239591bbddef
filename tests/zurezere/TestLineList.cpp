/*
 * Exercises a list that holds text lines as UTF-8 and answers whether one of them begins with a
 * given text. Lines go in as whole strings, through a LineBuilder or as joined pieces, and are
 * read back as UTF-16 or UTF-8 for comparison with what plain QString work gives. Prefix questions
 * are put to lists with the prefix index off and on, since the index may change the way to an
 * answer but not the answer. Data slots supply rows to the test slots of the same name, and no
 * state passes from one test to the next.
 */
#include "support/Cp1252.h"
#include "zurezere/LineList.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace zz;
using namespace Qt::StringLiterals;

namespace {

// The reference answer for prefix questions: a plain walk that compares UTF-16 units. An empty
// text matches as soon as there is one line, but an empty list gives false even for an empty text,
// and the list under test has to agree on both.
bool ScanStartsWith(const QStringList& lines, const QString& text)
{
    for (const QString& line : lines) {
        if (line.startsWith(text))
            return true;
    }
    return false;
}

// A Thue-Morse word over two letters and its complement: the classic pair that polynomial
// hashes modulo 2^64 cannot tell apart, whatever their base.
QString ThueMorse(int length, bool complement)
{
    // The letter at place i depends on whether i has an odd number of set bits. For i = 0 to 3 the
    // counts are 0, 1, 1, 2, so the word starts "abba" and its complement "baab"; the two differ
    // at every place.
    QString text;
    for (int i = 0; i < length; ++i)
        text.append((std::popcount(static_cast<unsigned>(i)) % 2 == 1) != complement ? u'b' : u'a');
    return text;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data only fills the table for its
// namesake. A failed QCOMPARE or QVERIFY returns from the slot at once, so later loop passes for
// that row are not run.
class TestLineList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QStringList>("lines");
        // Empty lines at both ends must be counted and keep their index; dropping one would shift
        // "a" away from index 1.
        QTest::newRow("empty lines count") << QStringList{QString(), u"a"_s, QString()};
        QTest::newRow("records") << QStringList{u"V 010125"_s, u"S;;ZUV;ZUV Hauptwarengruppe;;;"_s,
                                                u"A;N;4711;01;Kupferrohr;;2;0;ST;1250;;ZUV; ;"_s};
        QTest::newRow("umlauts, euro, beyond the BMP")
            << QStringList{u"Größe ÄÖÜ ß"_s, u"5 €"_s, u"Rohr 😀 Bogen"_s, u"Café"_s};
        // The middle line takes 6,000,000 bytes, as ä is two bytes in UTF-8. The one-letter lines
        // around it show that its neighbours stay readable at their own indexes.
        QTest::newRow("a line longer than a chunk") << QStringList{u"x"_s, QString(3'000'000, u'ä'), u"y"_s};
    }

    void roundTrip()
    {
        QFETCH(QStringList, lines);
        for (const auto mode : {LineList::PrefixIndex::Off, LineList::PrefixIndex::On}) {
            LineList list(mode);
            for (const QString& line : lines)
                list.append(line);
            QCOMPARE(list.count(), lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // Both readers are checked, because line() has to convert back to UTF-16 while
                // lineUtf8() shows the bytes themselves.
                QCOMPARE(list.line(i), lines.at(i));
                QCOMPARE(list.lineUtf8(i), lines.at(i).toUtf8());
            }
        }
    }

    // A line built from pieces is stored as the pieces joined into one string would be, also
    // where a surrogate pair is split between two pieces or half a pair stands alone.
    void builtLineEqualsJoinedPieces_data()
    {
        QTest::addColumn<QStringList>("pieces");
        // The two halves of U+1F600. Joined in this order they are one character of four UTF-8
        // bytes; apart, each is a lone surrogate, which UTF-8 cannot express and which becomes
        // U+FFFD.
        const QString high(QChar(0xD83D));
        const QString low(QChar(0xDE00));
        QTest::newRow("record") << QStringList{u"A;N;"_s, u"4711"_s, u";"_s, u"Größe ÄÖÜ ß 5 €"_s, u";;"_s};
        QTest::newRow("pair inside a piece") << QStringList{u"Rohr 😀 Bogen"_s, u";"_s};
        QTest::newRow("pair split between pieces") << QStringList{u"a"_s + high, low + u"b"_s};
        // The empty piece must not settle the fate of the waiting high half: the low half that
        // follows still completes the pair.
        QTest::newRow("pair split over an empty piece") << QStringList{high, QString(), low};
        QTest::newRow("high half at the end") << QStringList{u"x"_s, u"y"_s + high};
        QTest::newRow("high half before ASCII") << QStringList{high, u";"_s};
        QTest::newRow("low half alone") << QStringList{low, u"x"_s + low};
        // The first high half is followed by another high half and so stands alone, while the
        // second one forms a pair with the low half after it. The builder must replace one and
        // keep the other.
        QTest::newRow("two high halves") << QStringList{high, high + low};
        QTest::newRow("empty") << QStringList{};
        QTest::newRow("long") << QStringList{QString(5000, u'ä'), QString(70000, u'x')};
        // Here non-ASCII characters interrupt ASCII runs of varying length. In the last piece
        // U+007F is the last one-byte character and U+0080 the first that needs two bytes, so a
        // wrong limit between them would show.
        QTest::newRow("ASCII runs broken at every place")
            << QStringList{u"Kupferrohr hart ä, 15 x 1 mmÖ Stangen zu 5 m €, DIN EN 1057 😀 Trinkwasserß"_s,
                           u"0123456789abcdefü"_s, u"01234567\u007F\u0080"_s};
    }

    void builtLineEqualsJoinedPieces()
    {
        QFETCH(QStringList, pieces);
        LineList joined;
        joined.append(pieces.join(QString()));
        LineList built;
        LineBuilder line;
        for (int round = 0; round < 2; ++round) { // the second time in the room of the first
            line.clear();
            for (const QString& piece : pieces)
                line << piece;
            built.append(line);
            QCOMPARE(built.lineUtf8(round), joined.lineUtf8(0));
        }

        // ASCII, numbers and Windows-1252 bytes are pieces too.
        LineList mixedJoined;
        mixedJoined.append(pieces.join(QString()) + u";-42;Ma\u00dfe \u20ac"_s);
        line.clear();
        for (const QString& piece : pieces)
            line << piece;
        // For the row whose last piece ends in a high half, this semicolon is what follows the
        // half, so the ASCII path too must first write the replacement character.
        line << ";" << std::int64_t(-42) << ";";
        // The literal is broken after \xDF because a hex escape takes in all hex digits that
        // follow, and "e" is one. The six bytes are M, a, DF for ß, e, a space and 80 for €.
        line.appendCp1252("Ma\xDF"
                          "e \x80",
                          6);
        LineList mixed;
        mixed.append(line);
        QCOMPARE(mixed.lineUtf8(0), mixedJoined.lineUtf8(0));
    }

    // Windows-1252 bytes go into the line as their characters would: eight ASCII bytes at a time
    // where they can, every other byte on its own, and after half a pair as any character does.
    void cp1252BytesEqualTheirCharacters_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QByteArray>("bytes");
        QByteArray everyByte;
        // The counter is an int, as a char could not reach 256 and end the loop. The array starts
        // with a zero byte, so the length has to come from size() and not from a terminator.
        for (int b = 0; b < 256; ++b)
            everyByte.append(char(b));
        QTest::newRow("empty") << u"a"_s << QByteArray();
        QTest::newRow("seven ASCII") << QString() << QByteArray("ABC-123");
        QTest::newRow("eight ASCII") << QString() << QByteArray("ABCD-123");
        QTest::newRow("fifteen ASCII") << u";"_s << QByteArray("Kupferrohr 15mm");
        QTest::newRow("umlaut first") << QString()
                                      << QByteArray("\xC4"
                                                    "rmel 12345678");
        QTest::newRow("umlaut eighth") << QString() << QByteArray("Schlo\xDF\xDF");
        QTest::newRow("euro ninth") << QString() << QByteArray("12345678\x80");
        // These 32 bytes are where Windows-1252 departs from Latin-1: 80 is U+20AC, for example,
        // and five of the values have no character assigned. The expected text for them comes from
        // FromCp1252.
        QTest::newRow("specials and holes of 80 to 9F") << QString() << everyByte.mid(0x80, 0x20);
        QTest::newRow("every byte") << QString() << everyByte;
        QTest::newRow("after half a pair") << u"x"_s + QChar(0xD83D)
                                           << QByteArray("\xE4"
                                                         "Bcdefghij");
        // With no bytes to add, the high half is still open when the test appends its "|", and
        // must come out as a lone half there.
        QTest::newRow("after half a pair, nothing") << u"x"_s + QChar(0xD83D) << QByteArray();
    }

    void cp1252BytesEqualTheirCharacters()
    {
        QFETCH(QString, before);
        QFETCH(QByteArray, bytes);
        LineBuilder line;
        line << before;
        line.appendCp1252(bytes.constData(), bytes.size());
        // The closing bar shows that the builder can go on after the bytes: a wrong end position
        // would lose or overwrite something next to it.
        line << u"|"_s;
        LineList built;
        built.append(line);
        LineList expected;
        // The expected line takes the other route: the bytes are first decoded to a QString and
        // the whole text is appended in one call.
        expected.append(before + FromCp1252(bytes) + u"|"_s);
        QCOMPARE(built.lineUtf8(0), expected.lineUtf8(0));
    }

    // A message handed over in pieces is stored as the joined line.
    void joinedMessage()
    {
        const QString high(QChar(0xD83D));
        const QString low(QChar(0xDE00));
        LineList list;
        // The calls go through the base class reference, so this also covers LineList in its role
        // as a LineSink.
        LineSink& sink = list;
        sink.appendJoined({u"Info: Ungültige Eingabedaten in:", high, low, u"->", QStringView()});
        // No pieces at all still make a line, an empty one, which is why the count below is 2.
        sink.appendJoined({});
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.line(0), u"Info: Ungültige Eingabedaten in:"_s + high + low + u"->"_s);
        QCOMPARE(list.line(1), QString());
    }

    // Many lines of random length fill several chunks; every line reads back in its place.
    void manyLinesAcrossChunks()
    {
        // The fixed seed gives the same lines on each run, so a failure can be repeated.
        QRandomGenerator random(4711);
        LineList list;
        QStringList expected;
        for (int i = 0; i < 60'000; ++i) {
            // The leading number makes each line unique, so a line returned for the wrong index
            // cannot pass by chance.
            QString line = QString::number(i) + u';';
            const int extra = random.bounded(80);
            // Every seventh letter, starting with k = 0, is an ü of two bytes. Byte lengths
            // therefore differ from UTF-16 lengths, and offsets counted in the wrong unit would
            // not line up.
            for (int k = 0; k < extra; ++k)
                line.append(k % 7 == 0 ? u'ü' : QChar(u'a' + k % 26));
            list.append(line);
            expected.append(line);
        }
        QCOMPARE(list.count(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(list.line(i), expected.at(i));
    }

    // Prefixes are compared eight ASCII code units at a time where they can: a text that differs
    // from a line in one unit, at any place, is not found; every prefix of a line is, with
    // umlauts, the euro sign and pairs before, on and after the boundaries of eight.
    void prefixFoundAsByScan_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("probe");
        const QString pair = u"\U0001F600"_s;
        QTest::newRow("ASCII") << u"S;;ZUV;ZUV Hauptwarengruppe;;;"_s << u"S;;ZUV;ZUV Hauptwarengruppe;;;"_s;
        QTest::newRow("umlaut eighth") << u"S;;ZUV;Ö Rohre und Fittings;;;"_s << u"S;;ZUV;Ö Rohre"_s;
        QTest::newRow("umlaut ninth") << u"S;;ZUVW;ä Rohre und Fittings;;;"_s << u"S;;ZUVW;ä Rohre"_s;
        QTest::newRow("euro first") << u"€ 12345678901234567890"_s << u"€ 12345678901234567890"_s;
        // "S;;ZUV;" is seven units long, so the high half is the eighth unit and the low half the
        // ninth: the pair lies across the boundary.
        QTest::newRow("pair across the eighth")
            << u"S;;ZUV;"_s + pair + u"abcdefghijklmnop"_s << u"S;;ZUV;"_s + pair + u"abcdefghijklmnop"_s;
        QTest::newRow("pair at the end") << u"abcdefghijklmno"_s + pair << u"abcdefghijklmno"_s + pair;
        QTest::newRow("line of seven") << u"S;;ZUV;"_s << u"S;;ZUV;"_s;
    }

    void prefixFoundAsByScan()
    {
        QFETCH(QString, line);
        QFETCH(QString, probe);
        for (const auto mode : {LineList::PrefixIndex::Off, LineList::PrefixIndex::On}) {
            LineList list(mode);
            list.append(u"V 010125"_s);
            list.append(line);
            // The length counts UTF-16 units, so for rows with a pair one of the prefixes ends in
            // its high half. QString::startsWith accepts that prefix, and the list has to do so
            // too.
            for (qsizetype length = 1; length <= probe.size(); ++length) {
                const QString prefix = probe.left(length);
                QCOMPARE(list.hasLineStartingWith(prefix),
                         line.startsWith(prefix) || u"V 010125"_s.startsWith(prefix));
                for (qsizetype k = 0; k < length; ++k) {
                    QString changed = prefix;
                    // The new unit always differs from the old one: x becomes y and anything else
                    // becomes x. As "V 010125" has neither letter, the changed text begins no line
                    // in the list.
                    changed[k] = changed.at(k) == u'x' ? u'y' : u'x';
                    const bool expected = line.startsWith(changed) || u"V 010125"_s.startsWith(changed);
                    QVERIFY2(list.hasLineStartingWith(changed) == expected,
                             qPrintable(u"%1 unit %2"_s.arg(length).arg(k)));
                }
            }
            // One unit longer than the line itself: the comparison must stop at the end of the
            // line and not run into what is stored behind it.
            QVERIFY(!list.hasLineStartingWith(line + u'x'));
        }
    }

    // Half a character (a surrogate cut from its pair) comes back as U+FFFD, as UTF-8 holds it.
    // A text with half a character is looked for as given and as the list would hold it: a line
    // is found by the text it was appended with (so such a group is written once) and by a
    // prefix that cuts one of its pairs.
    void loneSurrogate()
    {
        LineList list(LineList::PrefixIndex::On);
        const QString pair = u"😀"_s;
        list.append(u"a"_s + pair.at(0));
        list.append(pair.at(1) + u"b"_s);
        list.append(u"c"_s + pair + u"d"_s);
        QCOMPARE(list.line(0), u"a\uFFFD"_s);
        QCOMPARE(list.line(1), u"\uFFFDb"_s);
        QCOMPARE(list.line(2), u"c"_s + pair + u"d"_s);
        QVERIFY(list.hasLineStartingWith(u"a\uFFFD"_s));
        // The list holds "a" and U+FFFD, so the text as given does not match; it is found only in
        // the form it would take when stored.
        QVERIFY(list.hasLineStartingWith(u"a"_s + pair.at(0)));
        QVERIFY(list.hasLineStartingWith(pair.at(1) + u"b"_s));
        QVERIFY(list.hasLineStartingWith(u"a"_s + pair.at(1))); // the other half reads as U+FFFD too
        // The reverse case: stored, this text would end in U+FFFD, which does not occur in the
        // line. It matches as given, because the line goes on with the whole pair.
        QVERIFY(list.hasLineStartingWith(u"c"_s + pair.at(0)));
        QVERIFY(!list.hasLineStartingWith(u"d"_s + pair.at(0)));
        QVERIFY(list.hasLineStartingWith(u"c"_s + pair));
        // The same double lookup must work without the index.
        LineList scanned(LineList::PrefixIndex::Off);
        scanned.append(u"a"_s + pair.at(0));
        QVERIFY(scanned.hasLineStartingWith(u"a"_s + pair.at(0)));
    }

    void takeAllAndClear()
    {
        for (const auto mode : {LineList::PrefixIndex::Off, LineList::PrefixIndex::On}) {
            LineList list(mode);
            const QStringList lines{u"V 1"_s, u"S;;B;;;"_s, u"S;;A;;;"_s};
            for (const QString& line : lines)
                list.append(line);
            QCOMPARE(list.takeAll(), lines);
            QCOMPARE(list.count(), 0);
            QVERIFY(!list.hasLineStartingWith(u"S;;"_s));
            // An empty text begins any line, so false here proves that no line is left, not even
            // for the index.
            QVERIFY(!list.hasLineStartingWith(QString()));

            // After takeAll() numbering starts again at 0. "S;;B" is not put back, so finding it
            // below would mean an index entry had outlived its line.
            list.append(u"S;;A;;;"_s); // put back in another order
            list.append(u"V 1"_s);
            QCOMPARE(list.line(0), u"S;;A;;;"_s);
            QVERIFY(list.hasLineStartingWith(u"V"_s));
            QVERIFY(!list.hasLineStartingWith(u"S;;B"_s));

            list.clear();
            QCOMPARE(list.count(), 0);
            QVERIFY(!list.hasLineStartingWith(u"V"_s));
            list.append(u"R;;10;1;500;Rohre;"_s);
            QVERIFY(list.hasLineStartingWith(u"R;;10;1;"_s));
            QVERIFY(!list.hasLineStartingWith(u"V"_s));
        }
    }

    void prefixAnswers_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");

        const QStringList waren{u"V 010125Info"_s, u"S;;ZUV;;;;"_s, u"S;;ZUV;;0815;Rohre;"_s};
        QTest::newRow("no lines") << QStringList{} << u"S"_s << false;
        QTest::newRow("no lines, empty text") << QStringList{} << QString() << false;
        QTest::newRow("empty text begins every line") << waren << QString() << true;
        QTest::newRow("equal line") << waren << u"S;;ZUV;;0815;Rohre;"_s << true;
        // The second line has four semicolons after ZUV and the text three, so it is a true
        // prefix. The next row has five and fails by one.
        QTest::newRow("main-group line begins with an empty product-group test")
            << waren << u"S;;ZUV;;;"_s << true;
        QTest::newRow("text longer than every line") << waren << u"S;;ZUV;;;;;"_s << false;
        QTest::newRow("inside a line, not at its start") << waren << u";ZUV;"_s << false;
        QTest::newRow("differs in the last character") << waren << u"S;;ZUV;;0815;Rohrf"_s << false;
        QTest::newRow("case counts") << waren << u"s;;zuv"_s << false;
        QTest::newRow("an empty line") << QStringList{QString()} << u"a"_s << false;
        QTest::newRow("umlaut prefix") << QStringList{u"S;;ÄÖÜ;Größe;;;"_s} << u"S;;ÄÖÜ;Grö"_s << true;
        QTest::newRow("umlaut differs") << QStringList{u"S;;ÄÖÜ;Größe;;;"_s} << u"S;;ÄÖÜ;Gro"_s << false;
        QTest::newRow("euro and beyond the BMP")
            << QStringList{u"S;;5 €;Rohr 😀 Bogen;;;"_s} << u"S;;5 €;Rohr 😀 B"_s << true;
        // The two emoji share their high half and the first three of their four UTF-8 bytes, so
        // just the last byte tells them apart.
        QTest::newRow("beyond the BMP differs")
            << QStringList{u"S;;5 €;Rohr 😀 Bogen;;;"_s} << u"S;;5 €;Rohr 😁"_s << false;
        QTest::newRow("longer than a line ending in an umlaut")
            << QStringList{u"S;;Grö"_s} << u"S;;Größ"_s << false;
        QTest::newRow("discount group once")
            << QStringList{u"V x"_s, u"R;;10;1;1250;Rohre;"_s} << u"R;;10;1;"_s << true;
        // The codes part at the sixth character, where the line has "0" and the text ";". The
        // closing semicolon is what keeps code 10 from matching code 100.
        QTest::newRow("discount group code is a prefix of another code")
            << QStringList{u"V x"_s, u"R;;100;1;1250;Rohre;"_s} << u"R;;10;1;"_s << false;
    }

    void prefixAnswers()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        for (const auto mode : {LineList::PrefixIndex::Off, LineList::PrefixIndex::On}) {
            LineList list(mode);
            for (const QString& line : lines)
                list.append(line);
            QCOMPARE(list.hasLineStartingWith(text), expected);
        }
    }

    // The index against a plain scan on generated sets: few letters, so that lines share long
    // prefixes, repeat and begin one another; queries are real prefixes, near misses and noise.
    void indexAgreesWithScan_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 42u, 4711u, 65537u})
            QTest::addRow("seed %u", seed) << seed;
    }

    void indexAgreesWithScan()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        // Eight UTF-16 units, drawn one by one: the semicolon is in twice and so comes up more
        // often, and the halves of the emoji are drawn separately, which yields lone surrogates as
        // well as whole pairs.
        const QString alphabet = u"S;Z;ä€"_s + u"😀"_s;
        auto randomText = [&](int maxLength) {
            QString text;
            const int length = random.bounded(maxLength + 1);
            for (int i = 0; i < length; ++i)
                text.append(alphabet.at(random.bounded(alphabet.size())));
            return text;
        };

        LineList indexed(LineList::PrefixIndex::On);
        LineList plain(LineList::PrefixIndex::Off);
        QStringList lines;
        for (int round = 0; round < 300; ++round) {
            // The test for an empty list comes first, since there is no earlier line to pick in
            // round 0. Otherwise about one line in three is new, and the rest take up to 11 units
            // of an earlier line and add up to 4.
            QString line =
                lines.isEmpty() || random.bounded(3) == 0
                    ? randomText(12)
                    : lines.at(random.bounded(lines.size())).left(random.bounded(12)) + randomText(4);
            indexed.append(line);
            plain.append(line);
            // The scan must work on the text as held, with lone halves already turned into U+FFFD,
            // so the line is read back instead of keeping the one generated.
            lines.append(indexed.line(indexed.count() - 1));

            // Queries follow each append, so the index is checked at every size from 1 to 300
            // lines and not just when complete.
            for (int q = 0; q < 20; ++q) {
                QString text;
                switch (random.bounded(3)) {
                case 0:
                    text = lines.at(random.bounded(lines.size()));
                    text.truncate(random.bounded(text.size() + 1));
                    break;
                case 1:
                    // Up to two more units after a whole line: if none are added the answer is
                    // true, otherwise it depends on whether some other line goes on that way.
                    text = lines.at(random.bounded(lines.size())) + randomText(2);
                    break;
                default:
                    text = randomText(8);
                }
                // A text is looked for as given and as the list holds it (half a surrogate pair
                // as U+FFFD).
                LineList held;
                held.append(text);
                // A throwaway list turns the query into its stored form, so the expected answer
                // follows the same two-way rule as the lists under test.
                const bool expected = ScanStartsWith(lines, text) || ScanStartsWith(lines, held.line(0));
                if (indexed.hasLineStartingWith(text) != expected ||
                    plain.hasLineStartingWith(text) != expected)
                    QFAIL(qPrintable(u"wrong answer for \"%1\""_s.arg(text)));
            }
        }
    }

    // Texts whose hashes collide still get exact answers.
    void hashCollisionsAnswerExactly()
    {
        // 2048 is a power of two, so the words are complete Thue-Morse blocks, long enough for the
        // collision to hold modulo 2^64.
        const QString word = ThueMorse(2048, false);
        const QString twin = ThueMorse(2048, true);
        LineList list(LineList::PrefixIndex::On);
        list.append(word + u";1;"_s);
        QVERIFY(list.hasLineStartingWith(word));
        // Only the first word is stored. If equal hashes were taken as proof, the twin would be
        // reported here; the answer has to rest on the text itself.
        QVERIFY(!list.hasLineStartingWith(twin));
        list.append(twin);
        QVERIFY(list.hasLineStartingWith(twin));
        QVERIFY(list.hasLineStartingWith(word + u";1"_s));
        // The twin's line ends after 2048 units, while the other line goes on with ";". Mixing up
        // the two through their equal hashes would give true.
        QVERIFY(!list.hasLineStartingWith(twin + u";"_s));
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLineList)
#include "TestLineList.moc"

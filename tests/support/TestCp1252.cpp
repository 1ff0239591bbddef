/*
 * Checks the conversion between UTF-16 text and Windows-1252 in both directions, and the storing
 * of text in fields of fixed capacity. Rows pin single cases, and two exhaustive walks, over all
 * bytes and over all code units, pin the table as a whole. The storing has no expected bytes in
 * its rows: each text goes into FixedText at six capacities and is compared with a plain loop that
 * converts one code unit after the other.
 */
#include "support/Cp1252.h"
#include "support/Material.h"

#include <QtTest>

using namespace zz;
using namespace Qt::StringLiterals;

namespace {

// A fixed text stored one code unit at a time, as it was first written: the bytes the faster
// storing must give.
QByteArray StoredCharByChar(QStringView text, int capacity)
{
    QByteArray bytes;
    // The capacity counts bytes stored, not code units read, so a surrogate pair uses up one byte
    // but two steps of the text.
    for (qsizetype i = 0; i < text.size() && bytes.size() < capacity; ++i) {
        // Moves on to the low half, which has no byte of its own and becomes '?'. A pair so gives
        // one '?', a lone half also one.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        bytes.append(ToCp1252Char(text[i].unicode()));
    }
    return bytes;
}

template <int N> void CompareStored(const QString& text)
{
    // The field first takes a text longer than 40, the largest capacity used, so bytes or a size
    // left over from it would show up in the comparison.
    FixedText<N> stored;
    stored = u"a longer text that was there before, in every byte of the field"_s;
    stored = text;
    QCOMPARE(QByteArray(stored.data(), stored.size()), StoredCharByChar(text, N));
}

} // namespace

class TestCp1252 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toCp1252_data();
    void toCp1252();
    void everyByteRoundTrips();
    void everyMappedCharacterRoundTrips();
    void fixedTextStoresAsCharByChar_data();
    void fixedTextStoresAsCharByChar();
};

void TestCp1252::toCp1252_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII and controls") << u"a\tZ\r\n~"_s << QByteArray("a\tZ\r\n~");
    // The e after ß is written as \x65, since a plain e would be read as one more digit of the
    // escape \xDF.
    QTest::newRow("Latin-1 letters") << u"Größe Café"_s << QByteArray("Gr\xF6\xDF\x65 Caf\xE9");
    QTest::newRow("euro and the other 0x80 to 0x9F characters")
        << u"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"_s
        << QByteArray::fromHex("8082838485868788898A8B8C8E9192939495969798999A9B9C9E9F");
    QTest::newRow("no Windows-1252 form") << u"αЖ中"_s << QByteArray("???");
    // Bytes 80 and 9F belong to € and Ÿ. These controls must not take them as well, or two
    // characters would share a byte.
    QTest::newRow("C1 controls with a letter in Windows-1252") << u"\u0080\u009F"_s << QByteArray("??");
    // No letter claims these five bytes, so each stands for the control of the same number.
    // Without that, not every byte could make the round trip.
    QTest::newRow("C1 controls Windows-1252 leaves undefined")
        << u"\u0081\u008D\u008F\u0090\u009D"_s << QByteArray::fromHex("818D8F909D");
    QTest::newRow("outside the BMP is one ?") << u"x\U0001F600y"_s << QByteArray("x?y");
    // A low half before a high one is no pair, and the last high half has nothing after it: four
    // code units, four bytes.
    QTest::newRow("lone surrogates") << QString(QChar(0xDC00)) + QChar(0xD800) + QChar(u'a') + QChar(0xD800)
                                     << QByteArray("??a?");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCp1252::toCp1252()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToCp1252(text), bytes);
}

void TestCp1252::everyByteRoundTrips()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QString text = FromCp1252(all);
    QCOMPARE(text.size(), 256);
    // Two fixed points, because a round trip alone would also succeed if both directions were
    // wrong in the same way.
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0xE4), QChar(u'ä'));
    QCOMPARE(ToCp1252(text), all);
}

void TestCp1252::everyMappedCharacterRoundTrips()
{
    // A code unit with a byte other than '?' comes back from that byte unchanged; so no two
    // characters share a byte, and '?' stands only for itself and for "no such character".
    int mapped = 0;
    // The counter is an int: a char16_t would wrap from 0xFFFF to 0 and the loop would never end.
    for (int c = 0; c <= 0xFFFF; ++c) {
        const char byte = ToCp1252Char(char16_t(c));
        if (byte == '?' && c != u'?')
            continue;
        ++mapped;
        QCOMPARE(FromCp1252(&byte, 1), QString(QChar(c)));
    }
    // With no byte shared, 256 characters mean that each byte value has exactly one.
    QCOMPARE(mapped, 256);
}

void TestCp1252::fixedTextStoresAsCharByChar_data()
{
    QTest::addColumn<QString>("text");
    const QString pair = u"\U0001F600"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("seven ASCII") << u"ABC-123"_s;
    QTest::newRow("eight ASCII") << u"ABCD-123"_s;
    QTest::newRow("nine ASCII") << u"ABCD-1234"_s;
    QTest::newRow("sixteen ASCII") << u"Kupferrohr 15 mm"_s;
    QTest::newRow("forty-five ASCII") << u"Kupferrohr hart in Stangen zu 5 m, DIN EN 10"_s + u'5';
    QTest::newRow("umlaut first") << u"Ärmel 1234567890"_s;
    QTest::newRow("umlaut eighth") << u"Schloss\u00DF und Riegel"_s;
    QTest::newRow("euro ninth") << u"12345678€ Aufpreis"_s;
    QTest::newRow("no Windows-1252 form") << u"αβγδεζηθικλμνξοπ"_s;
    QTest::newRow("pair inside the first eight") << u"abc"_s + pair + u"defghijklmnop"_s;
    // At capacity 4 the pair fills the last byte: "abc?" is stored and the d is dropped. At
    // capacity 3 the cut comes before the pair.
    QTest::newRow("pair at the cut of four") << u"abc"_s + pair + u"d"_s;
    QTest::newRow("pair at the cut of fifteen") << u"abcdefghijklmn"_s + pair + u"xyz"_s;
    // The literal is split because c to f are hexadecimal digits and would be taken into the
    // escape before them.
    QTest::newRow("lone halves") << u"ab\xD83D"
                                    u"cdefgh\xDE00"
                                    u"ijklmnopq"_s;
    QTest::newRow("controls and no-break space") << u"\t\x01\x1F\x7F\u00A0abcdefghijkl"_s;
}

void TestCp1252::fixedTextStoresAsCharByChar()
{
    QFETCH(QString, text);
    // The capacities of the article's fields.
    CompareStored<3>(text);
    // The rows put their special characters around the eighth byte; these capacities end before
    // it, on it and after it.
    CompareStored<4>(text);
    CompareStored<8>(text);
    CompareStored<13>(text);
    CompareStored<15>(text);
    CompareStored<40>(text);
}

QTEST_GUILESS_MAIN(TestCp1252)
#include "TestCp1252.moc"

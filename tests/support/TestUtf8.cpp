// The two UTF-8 decoders side by side: the checking one must accept exactly the well-formed
// sequences, the trusting one must give the writer's reading of every byte, whatever comes.

#include "support/Utf8.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The start values show what a decoder left alone. 0xDEAD lies in the surrogate range D800 to
// DFFF, so no well-formed sequence can produce it, and -1 is no length that the rows expect.
struct Decoded {
    int length = -1;
    char32_t c = 0xDEAD;
};

// The decoder gets the bytes as a range with an end, so a sequence cut off by the array's end is
// seen as cut off. The bytes are viewed as unsigned, since a lead byte such as 0xC3 would be
// negative in a signed char.
Decoded Checked(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    Decoded d;
    d.length = zz::DecodeUtf8(p, p + bytes.size(), d.c);
    return d;
}

Decoded Trusted(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    Decoded d;
    d.length = zz::DecodeTrustedUtf8(p, p + bytes.size(), d.c);
    return d;
}

} // namespace

// The table rows pin down both decoders at chosen borders. The other two slots compare against Qt,
// one over many byte sequences and one over the whole range of characters.
class TestUtf8 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void checkedAcceptsWhatQtAccepts();
    void encodeRoundTripsEveryCharacter();
};

void TestUtf8::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("checkedLength"); // 0: rejected, the character is left alone
    QTest::addColumn<uint>("checkedChar");
    QTest::addColumn<int>("trustedLength");
    QTest::addColumn<uint>("trustedChar");

    // This must stay equal to the start value of Decoded::c, as it is how a row says that a
    // rejected sequence didn't write the character.
    const uint untouched = 0xDEAD;
    QTest::newRow("ASCII is one byte") << QByteArray("A") << 1 << uint('A') << 1 << uint('A');
    // The length is given because a QByteArray made from the bare literal would end at the NUL and
    // be empty.
    QTest::newRow("NUL is one byte") << QByteArray("\0", 1) << 1 << 0u << 1 << 0u;
    QTest::newRow("two bytes: the smallest") << QByteArray("\xC2\x80") << 2 << 0x80u << 2 << 0x80u;
    // Only the first character is taken, two of the five bytes. C3 gives 3 and A4 gives 0x24, so
    // the result is 3 * 64 + 0x24 = 0xE4.
    QTest::newRow("two bytes: an umlaut, followed by more")
        << QByteArray("\xC3\xA4xyz") << 2 << 0xE4u << 2 << 0xE4u;
    QTest::newRow("two bytes: the largest") << QByteArray("\xDF\xBF") << 2 << 0x7FFu << 2 << 0x7FFu;
    QTest::newRow("three bytes: the smallest") << QByteArray("\xE0\xA0\x80") << 3 << 0x800u << 3 << 0x800u;
    QTest::newRow("three bytes: the euro sign") << QByteArray("\xE2\x82\xAC") << 3 << 0x20ACu << 3 << 0x20ACu;
    QTest::newRow("three bytes: just below the surrogates")
        << QByteArray("\xED\x9F\xBF") << 3 << 0xD7FFu << 3 << 0xD7FFu;
    QTest::newRow("three bytes: just above the surrogates")
        << QByteArray("\xEE\x80\x80") << 3 << 0xE000u << 3 << 0xE000u;
    QTest::newRow("three bytes: U+FFFF") << QByteArray("\xEF\xBF\xBF") << 3 << 0xFFFFu << 3 << 0xFFFFu;
    QTest::newRow("four bytes: the smallest")
        << QByteArray("\xF0\x90\x80\x80") << 4 << 0x10000u << 4 << 0x10000u;
    QTest::newRow("four bytes: an emoji") << QByteArray("\xF0\x9F\x98\x80") << 4 << 0x1F600u << 4 << 0x1F600u;
    QTest::newRow("four bytes: the largest")
        << QByteArray("\xF4\x8F\xBF\xBF") << 4 << 0x10FFFFu << 4 << 0x10FFFFu;

    // C0 AF holds only the six bits 0x2F, a slash that belongs in one byte. The trusting decoder
    // just puts the bits together and gives that slash.
    QTest::newRow("overlong two bytes (C0) is rejected, trusted as read")
        << QByteArray("\xC0\xAF") << 0 << untouched << 2 << 0x2Fu;
    QTest::newRow("overlong two bytes (C1) is rejected")
        << QByteArray("\xC1\xBF") << 0 << untouched << 2 << 0x7Fu;
    // E0 9F BF gives 0x1F * 64 + 0x3F = 0x7FF, which still fits into two bytes. The next value,
    // 0x800, is the smallest accepted three-byte one.
    QTest::newRow("overlong three bytes is rejected")
        << QByteArray("\xE0\x9F\xBF") << 0 << untouched << 3 << 0x7FFu;
    QTest::newRow("overlong four bytes is rejected")
        << QByteArray("\xF0\x8F\xBF\xBF") << 0 << untouched << 4 << 0xFFFFu;
    // ED A0 80 gives 0xD000 + 0x20 * 64 = 0xD800, the first surrogate. The lead byte ED is valid
    // in itself, so the second byte has to decide.
    QTest::newRow("high surrogate is rejected")
        << QByteArray("\xED\xA0\x80") << 0 << untouched << 3 << 0xD800u;
    QTest::newRow("low surrogate is rejected")
        << QByteArray("\xED\xBF\xBF") << 0 << untouched << 3 << 0xDFFFu;
    // F4 90 80 80 gives 0x100000 + 0x10000 = 0x110000, one above the last character. Again it is
    // the second byte that goes too far.
    QTest::newRow("above U+10FFFF is rejected")
        << QByteArray("\xF4\x90\x80\x80") << 0 << untouched << 4 << 0x110000u;
    QTest::newRow("lead byte F5 is rejected")
        << QByteArray("\xF5\x80\x80\x80") << 0 << untouched << 4 << 0x140000u;
    // The trusting decoder treats FF like any four-byte lead and keeps its low three bits: 7 *
    // 0x40000 = 0x1C0000. The result can thus lie far above the last character.
    QTest::newRow("lead byte FF is rejected")
        << QByteArray("\xFF\x80\x80\x80") << 0 << untouched << 4 << 0x1C0000u;
    QTest::newRow("stray continuation byte is rejected, trusted as U+FFFD")
        << QByteArray("\x80") << 0 << untouched << 1 << 0xFFFDu;
    // The literal is split because A is a hex digit and would become part of the escape. Trusted
    // reading uses the letter as if it continued the sequence: 0xC0 + (0x41 & 0x3F) = 0xC1, so the
    // letter is consumed.
    QTest::newRow("missing continuation byte is rejected, trusted as read") << QByteArray("\xC3"
                                                                                          "A")
                                                                            << 0 << untouched << 2 << 0xC1u;
    // The length is 1 and not 0, so a loop stepping on by the trusted length still moves forward
    // at the end of the input.
    QTest::newRow("two bytes cut off is rejected, trusted as U+FFFD")
        << QByteArray("\xC3") << 0 << untouched << 1 << 0xFFFDu;
    // With two bytes left, the three-byte lead is read as a two-byte one: (0xE2 & 0x1F) * 64 + 2 =
    // 0x82.
    QTest::newRow("three bytes cut off after two") << QByteArray("\xE2\x82") << 0 << untouched << 2 << 0x82u;
    // The same shortening by one step: F0 adds nothing as a three-byte lead, 9F gives 0x1F * 64 =
    // 0x7C0 and 98 adds 0x18, which makes 0x7D8.
    QTest::newRow("four bytes cut off after three: trusted as three bytes")
        << QByteArray("\xF0\x9F\x98") << 0 << untouched << 3 << 0x7D8u;
    QTest::newRow("four bytes cut off after one") << QByteArray("\xF0") << 0 << untouched << 1 << 0xFFFDu;
}

void TestUtf8::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, checkedLength);
    QFETCH(uint, checkedChar);
    QFETCH(int, trustedLength);
    QFETCH(uint, trustedChar);

    const Decoded checked = Checked(bytes);
    QCOMPARE(checked.length, checkedLength);
    QCOMPARE(uint(checked.c), checkedChar);
    const Decoded trusted = Trusted(bytes);
    QCOMPARE(trusted.length, trustedLength);
    QCOMPARE(uint(trusted.c), trustedChar);
}

// Every lead byte with continuation bytes around each border: the checked decoder takes a
// sequence exactly when Qt finds it valid UTF-8, and reads the character Qt reads.
void TestUtf8::checkedAcceptsWhatQtAccepts()
{
    // 80 and BF bound the continuation bytes. 8F/90 and 9F/A0 are the edges where the second byte
    // becomes overlong, a surrogate or too large after the leads E0, ED, F0 and F4. Twelve values
    // in three places make 1728 sequences per lead byte.
    const unsigned char borders[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (const unsigned char b1 : borders) {
            for (const unsigned char b2 : borders) {
                for (const unsigned char b3 : borders) {
                    const unsigned char bytes[4] = {static_cast<unsigned char>(lead), b1, b2, b3};
                    const auto* chars = reinterpret_cast<const char*>(bytes);
                    char32_t c = 0;
                    const int length = zz::DecodeUtf8(bytes, bytes + 4, c);
                    if (length == 0) {
                        // No prefix is a whole character.
                        for (int k = 1; k <= 4; ++k)
                            QVERIFY2(!QByteArrayView(chars, k).isValidUtf8(),
                                     QByteArray(chars, k).toHex(' ').constData());
                        continue;
                    }
                    // The view is cut to the accepted length, because the bytes behind a shorter
                    // character may be invalid and don't count.
                    const QByteArrayView sequence(chars, length);
                    QVERIFY2(sequence.isValidUtf8(), sequence.toByteArray().toHex(' ').constData());
                    // QString::fromUtf8 drops a leading byte order mark, EF BB BF. It can't occur
                    // here since BB is not among the borders; adding it would make the size check
                    // below fail.
                    const QList<uint> ucs4 = QString::fromUtf8(sequence).toUcs4();
                    QCOMPARE(ucs4.size(), 1);
                    QCOMPARE(ucs4.front(), uint(c));
                }
            }
        }
    }
}

// Every character but the surrogates: encoded as Qt encodes it, and read back by both decoders.
void TestUtf8::encodeRoundTripsEveryCharacter()
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are no characters and have no UTF-8 form, so Qt would write a replacement and
        // the comparison would mean nothing.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // Four bytes are enough for every character up to U+10FFFF. The length comes from the end
        // pointer that EncodeUtf8 returns.
        char buffer[4];
        const char* end = zz::EncodeUtf8(c, buffer);
        const QByteArray bytes(buffer, end - buffer);
        // Built by hand: fromUcs4 would take U+FEFF for a byte order mark and drop it.
        const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
        // This and the pair are computed for every character, but only one of them is meaningful:
        // above U+FFFF the cast loses bits, and up to there the pair is not used.
        const char16_t single = char16_t(c);
        const QString text =
            QChar::requiresSurrogates(c) ? QStringView(pair, 2).toString() : QString(QChar(single));
        // The message is put together only on a mismatch, as the loop runs more than a million
        // times.
        if (bytes != text.toUtf8())
            QFAIL(qPrintable(
                u"U+%1 encodes as %2"_s.arg(uint(c), 0, 16).arg(QString::fromLatin1(bytes.toHex(' ')))));
        // The array ends directly behind the character, so both decoders must manage without
        // looking at a further byte.
        const Decoded checked = Checked(bytes);
        const Decoded trusted = Trusted(bytes);
        if (checked.length != bytes.size() || checked.c != c || trusted.length != bytes.size() ||
            trusted.c != c)
            QFAIL(qPrintable(u"U+%1 does not read back"_s.arg(uint(c), 0, 16)));
    }
}

QTEST_GUILESS_MAIN(TestUtf8)
#include "TestUtf8.moc"

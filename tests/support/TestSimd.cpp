// The vector helpers against their plain twins: the same answer for every block, with each kind
// of character at every position. Where the build has no vector forms (the portable build), the
// plain forms are checked against the rule they state.

#include "support/Simd.h"

#include <cstring>
#include <QtTest>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Code units around each border the helpers test: ASCII, the cleaned characters and their
// neighbours, the top of ASCII, Latin-1, surrogates and the signed border at 0x8000.
const std::vector<char16_t> kUnits = {u' ',   u'A',   u'Z',  u'[',   u'\\',  u']',   u'^',   u'_',
                                      u'`',   u'z',   u'{',  u'|',   u'}',   u'~',   0x7F,   0x80,
                                      u';',   u',',   u'\n', u'\r',  u'\t',  0x00,   0xDB,   0xFF,
                                      0x100,  0x15B,  0x17B, 0x7FFF, 0x8000, 0x805B, 0xD800, 0xFFDB,
                                      0xFFFF, 0x5B5B, 0x3B,  0x0A0A, 0xFF7E, 0x20AC, 0x0160, 0x7E7E};

// Bytes around each border: control characters, '&', '>', '<', printable ASCII, DEL and above.
const std::vector<unsigned char> kBytes = {0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, '&',  '>',  '<',  ']',
                                           'a',  0x7E, 0x7F, 0x80, 0xA0, 0xC3, 0xEF, 0xFE, 0xFF, '"'};

} // namespace

class TestSimd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anyToClean();
    void widenAscii();
    void narrowAscii();
    void plainXmlText();
    void plainFormsKeepTheirRules_data();
    void plainFormsKeepTheirRules();
};

// One unit of each kind at each of the eight places in an otherwise plain block.
void TestSimd::anyToClean()
{
    for (const bool keep : {false, true}) {
        for (const char16_t filler : {u'a', u'0', char16_t(0xE4)}) {
            for (const char16_t unit : kUnits) {
                for (int at = 0; at < 8; ++at) {
                    char16_t block[8];
                    std::fill(std::begin(block), std::end(block), filler);
                    block[at] = unit;
                    const bool plain = zz::simd::plain::AnyToClean8(block, keep);
                    QCOMPARE(zz::simd::AnyToClean8(block, keep), plain);
#if defined(ZZ_SIMD_SSE2)
                    QCOMPARE(zz::simd::sse2::AnyToClean8(block, keep), plain);
#endif
                }
            }
        }
    }
}

// The count and the widened prefix, for each kind of byte at each of the sixteen places.
void TestSimd::widenAscii()
{
    for (const unsigned char byte : kBytes) {
        for (int at = 0; at <= 16; ++at) { // 16: a block with nothing but ASCII
            unsigned char block[16];
            for (int k = 0; k < 16; ++k)
                block[k] = static_cast<unsigned char>('A' + k);
            if (at < 16)
                block[at] = byte;
            char16_t plainOut[16] = {};
            const int plain = zz::simd::plain::WidenAscii16(block, plainOut);
            QCOMPARE(plain, byte < 0x80 || at == 16 ? 16 : at);
#if defined(ZZ_SIMD_SSE2)
            char16_t vectorOut[16] = {};
            QCOMPARE(zz::simd::sse2::WidenAscii16(block, vectorOut), plain);
            QVERIFY(std::memcmp(vectorOut, plainOut, sizeof(char16_t) * plain) == 0);
#endif
        }
    }
}

// The count and the narrowed prefix, for each kind of code unit at each of the eight places.
void TestSimd::narrowAscii()
{
    for (const char16_t unit : kUnits) {
        for (int at = 0; at <= 8; ++at) {
            char16_t block[8];
            for (int k = 0; k < 8; ++k)
                block[k] = char16_t(u'a' + k);
            if (at < 8)
                block[at] = unit;
            char plainOut[8] = {};
            const int plain = zz::simd::plain::NarrowAscii8(block, plainOut);
            QCOMPARE(plain, unit < 0x80 || at == 8 ? 8 : at);
            for (int k = 0; k < plain; ++k)
                QCOMPARE(plainOut[k], static_cast<char>(block[k]));
#if defined(ZZ_SIMD_SSE2)
            char vectorOut[8] = {};
            QCOMPARE(zz::simd::sse2::NarrowAscii8(block, vectorOut), plain);
            QVERIFY(std::memcmp(vectorOut, plainOut, std::size_t(plain)) == 0);
#endif
        }
    }
}

// Each kind of byte at each place, and two special bytes in one block (the first one counts).
void TestSimd::plainXmlText()
{
    for (const unsigned char first : kBytes) {
        for (const unsigned char second : kBytes) {
            for (int at = 0; at <= 16; ++at) {
                char block[16];
                std::memset(block, 'x', sizeof block);
                if (at < 16)
                    block[at] = static_cast<char>(first);
                block[15 - at % 16] = static_cast<char>(second);
                const int plain = zz::simd::plain::PlainXmlText16(block);
                QCOMPARE(zz::simd::PlainXmlText16(block), plain);
#if defined(ZZ_SIMD_SSE2)
                QCOMPARE(zz::simd::sse2::PlainXmlText16(block), plain);
#endif
            }
        }
    }
}

void TestSimd::plainFormsKeepTheirRules_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<bool>("keepLineBreaks");
    QTest::addColumn<bool>("toClean");

    QTest::newRow("plain letters and digits need no cleaning") << u"Abc 0123"_s << false << false;
    QTest::newRow("a bracket at the end is found") << u"Abc 012["_s << false << true;
    QTest::newRow("a tilde in the middle is found") << u"Abc~0123"_s << false << true;
    QTest::newRow("a semicolon is found even when line breaks are kept") << u";bc 0123"_s << true << true;
    QTest::newRow("a line feed is found unless line breaks are kept") << u"Abc\n0123"_s << false << true;
    QTest::newRow("a kept line feed is left") << u"Abc\n0123"_s << true << false;
    QTest::newRow("a kept carriage return is left") << u"Abc\r0123"_s << true << false;
    QTest::newRow("the underscore and backquote beside the brackets are left")
        << u"_`_`_`_`"_s << false << false;
    QTest::newRow("a unit with the bracket's low byte is left") << u"\u015B\u017B\u805B\uFFDB"
                                                                   u"abcd"_s
                                                                << false << false;
}

void TestSimd::plainFormsKeepTheirRules()
{
    QFETCH(QString, units);
    QFETCH(bool, keepLineBreaks);
    QFETCH(bool, toClean);
    QCOMPARE(units.size(), 8);
    const auto* block = reinterpret_cast<const char16_t*>(units.utf16());
    QCOMPARE(zz::simd::plain::AnyToClean8(block, keepLineBreaks), toClean);
    QCOMPARE(zz::simd::AnyToClean8(block, keepLineBreaks), toClean);
}

QTEST_GUILESS_MAIN(TestSimd)
#include "TestSimd.moc"

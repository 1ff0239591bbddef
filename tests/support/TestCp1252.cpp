#include "support/Cp1252.h"

#include <QtTest>

using namespace zz;
using namespace Qt::StringLiterals;

class TestCp1252 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toCp1252_data();
    void toCp1252();
    void everyByteRoundTrips();
    void everyMappedCharacterRoundTrips();
};

void TestCp1252::toCp1252_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII and controls") << u"a\tZ\r\n~"_s << QByteArray("a\tZ\r\n~");
    QTest::newRow("Latin-1 letters") << u"Größe Café"_s << QByteArray("Gr\xF6\xDF\x65 Caf\xE9");
    QTest::newRow("euro and the other 0x80 to 0x9F characters")
        << u"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"_s
        << QByteArray::fromHex("8082838485868788898A8B8C8E9192939495969798999A9B9C9E9F");
    QTest::newRow("no Windows-1252 form") << u"αЖ中"_s << QByteArray("???");
    QTest::newRow("C1 controls with a letter in Windows-1252") << u"\u0080\u009F"_s << QByteArray("??");
    QTest::newRow("C1 controls Windows-1252 leaves undefined")
        << u"\u0081\u008D\u008F\u0090\u009D"_s << QByteArray::fromHex("818D8F909D");
    QTest::newRow("outside the BMP is one ?") << u"x\U0001F600y"_s << QByteArray("x?y");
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
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0xE4), QChar(u'ä'));
    QCOMPARE(ToCp1252(text), all);
}

void TestCp1252::everyMappedCharacterRoundTrips()
{
    // A code unit with a byte other than '?' comes back from that byte unchanged; so no two
    // characters share a byte, and '?' stands only for itself and for "no such character".
    int mapped = 0;
    for (int c = 0; c <= 0xFFFF; ++c) {
        const char byte = ToCp1252Char(char16_t(c));
        if (byte == '?' && c != u'?')
            continue;
        ++mapped;
        QCOMPARE(FromCp1252(&byte, 1), QString(QChar(c)));
    }
    QCOMPARE(mapped, 256);
}

QTEST_GUILESS_MAIN(TestCp1252)
#include "TestCp1252.moc"

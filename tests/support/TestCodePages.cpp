// Text in the older code pages of Windows, as a workbook of Excel 5 to 95 names them.

#include "support/CodePages.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Both tests run from rows. A supported page must give the exact text and an unsupported one an
// empty optional, so callers can tell a page that cannot be read from a text with nothing in it.
class TestCodePages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodes_data();
    void decodes();
    void unknownCodePages_data();
    void unknownCodePages();
};

void TestCodePages::decodes_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Takes the bytes as hexadecimal digits, so a row can hold control characters and the encoding
    // of this source plays no part in the input.
    const auto add = [](const char* name, int codePage, const char* hex, const QString& text) {
        QTest::newRow(name) << codePage << QByteArray::fromHex(hex) << text;
    };
    add("DOS Latin 1 (850): umlauts", 850, "477294E165", u"Größe"_s);
    add("DOS Latin US (437): umlauts, micro sign", 437, "8E7066656C2035E66D", u"Äpfel 5µm"_s);
    // Byte D5 is the euro sign here, while page 857 further down has nothing at the same byte, so
    // the result depends on the page's own table.
    add("DOS Latin 1 with the euro sign (858)", 858, "3520D5", u"5 €"_s);
    add("DOS Latin 2 (852)", 852, "9DA264AB", u"Łódź"_s);
    add("DOS Cyrillic Russian (866)", 866, "86F1ABE2EBA9", u"Жёлтый"_s);
    add("Windows Central European (1250)", 1250, "A3F3649F208A9D6173746EFD", u"Łódź Šťastný"_s);
    add("Windows Cyrillic (1251)", 1251, "C6B8EBF2FBE9", u"Жёлтый"_s);
    add("Windows Greek (1253)", 1253, "C5EBEBDCE4E1", u"Ελλάδα"_s);
    add("Windows Turkish (1254)", 1254, "49FEFD6B", u"Işık"_s);
    add("Windows Hebrew (1255)", 1255, "F9ECE5ED", u"שלום"_s);
    add("Windows Arabic (1256)", 1256, "D3E1C7E3", u"سلام"_s);
    add("Windows Baltic (1257)", 1257, "52EE6761", u"Rīga"_s);
    // CC is the combining grave accent U+0300. Five bytes give five code units, and a decoder that
    // joined ô and the accent into one letter would fail.
    add("Windows Vietnamese (1258), a combining accent", 1258, "D0F4CC6E67", u"Đô\u0300ng"_s);
    add("Windows Thai (874)", 874, "E4B7C2", u"ไทย"_s);
    add("Mac Roman (10000)", 10000, "47729AA76520DB", u"Größe €"_s);
    // The same bytes and text as under 10000: both numbers must lead to the same table.
    add("Mac Roman (32768)", 32768, "47729AA76520DB", u"Größe €"_s);
    add("Mac Central European (10029)", 10029, "FC976490", u"Łódź"_s);
    add("Mac Cyrillic (10007)", 10007, "86DEEBF2FBE9", u"Жёлтый"_s);
    // From here two bytes make one character: 93FA is 日 and 967B is 本, so four bytes give a text
    // of length two.
    add("Japanese (932)", 932, "93FA967B", u"日本"_s);
    add("Simplified Chinese (936)", 936, "D6D0CEC4", u"中文"_s);
    add("Korean (949)", 949, "C7D1B1B9", u"한국"_s);
    add("Traditional Chinese (950)", 950, "A4A4A4E5", u"中文"_s);
    // Windows keeps these as they are; other converters show box-drawing signs for them.
    add("DOS code pages keep the control characters", 850, "1A1C7F", u"\u001A\u001C\u007F"_s);
    add("a byte Windows leaves undefined stays its C1 control", 1250, "8198", u"\u0081\u0098"_s);
    // The gap does not make the whole call fail: the optional still holds a text.
    add("a byte no table defines is the replacement character", 857, "D5", u"\uFFFD"_s);
    // No bytes are a successful reading of an empty text, not an unknown page. The comparison
    // takes a null and an empty string as equal.
    add("nothing", 866, "", QString());
}

void TestCodePages::decodes()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const std::optional<QString> decoded = zz::FromCodePage(bytes.constData(), bytes.size(), codePage);
    // Must stand before the dereference. QVERIFY leaves the function on failure, so an empty
    // optional is never read.
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, text);
}

void TestCodePages::unknownCodePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::newRow("Johab (1361)") << 1361;
    QTest::newRow("UTF-8 (65001)") << 65001;
    QTest::newRow("none (-1)") << -1;
}

void TestCodePages::unknownCodePages()
{
    QFETCH(int, codePage);
    // In page 850 these four bytes would be "Größ", so it is the page number alone that must make
    // the result empty.
    QVERIFY(!zz::FromCodePage("Gr\x94\xE1", 4, codePage).has_value());
}

QTEST_GUILESS_MAIN(TestCodePages)
#include "TestCodePages.moc"

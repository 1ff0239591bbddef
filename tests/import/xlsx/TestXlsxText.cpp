// The pieces of cell text: number and date formatting, date formats, escapes, part names.

#include "import/xlsx/SharedStringTable.h"
#include "import/xlsx/WorkbookParts.h"
#include "import/xlsx/XlsxCellText.h"
#include "import/xlsx/XlsxStyles.h"
#include "support/Numbers.h"
#include "testsupport/TestHelpers.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Turns raw workbook content such as stored numbers, escapes, part names and shared strings into
// text and checks the result case by case. For most tests Qt Test first calls the slot ending in
// _data, which declares typed columns and adds named rows, then runs the slot of the same name
// once per row. QFETCH finds a column by name, so name and type must agree in both. Some tests
// expect fixed results; others run a fast path and the general path on the same input and require
// equal results. A failed QCOMPARE or QVERIFY leaves the function at once, so later lines may rely
// on it. The class has no fields, so no test depends on another.
class TestXlsxText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plainDecimalAgreesWithGeneral_data();
    void plainDecimalAgreesWithGeneral();
    void dateFormats_data();
    void dateFormats();
    void serialDates_data();
    void serialDates();
    void escapes_data();
    void escapes();
    void partNames_data();
    void partNames();
    void sharedStrings();
    void quickSharedStrings_data();
    void quickSharedStrings();
    void appendedAsCellText_data();
    void appendedAsCellText();
};

// The rows mark both limits of the shortcut. By length, 999999999999999 with 15 digits is still
// taken and 1000000000000000 with 16 is not; by size, 0.00001 is taken and 0.000001 is not. Input
// that already has an exponent or is no number at all must also be left alone.
void TestXlsxText::plainDecimalAgreesWithGeneral_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("shortcut"); // formatted straight from the digits
    const auto add = [](const char* stored, bool shortcut) {
        QTest::newRow(stored) << QString::fromLatin1(stored) << shortcut;
    };
    add("0", true);
    add("-0", true);
    add("12.5", true);
    add("12.50", true);
    add("007", true);
    add(".5", true);
    add("-0.00012", true);
    add("0.00001", true);
    add("8595602512225", true);
    add("999999999999999", true);
    add("123456789.123456", true);
    add("0.000001", false); // needs an exponent
    add("1000000000000000", false);
    add("1234567890123456", false);
    add("67.099999999999994", false);
    add("1E-10", false);
    add("1.5e3", false);
    add("", false);
    add("-", false);
    add("1.2.3", false);
}

// The shortcut gives exactly the text of the general format, or leaves the number to it.
void TestXlsxText::plainDecimalAgreesWithGeneral()
{
    QFETCH(QString, stored);
    QFETCH(bool, shortcut);
    // Lives to the end of the function, so both formatters work under the same separator, whatever
    // the machine's own setting is.
    const zz::test::DecimalSeparatorGuard guard(u',');
    const std::string bytes = stored.toStdString();
    const std::optional<QString> text = zz::FormatPlainDecimal(bytes);
    QCOMPARE(text.has_value(), shortcut);
    // The right side goes through a number, which forgets how it was written: "12.50" must give
    // the same text as "12.5", and "007" the same as "7". A leading point gets a zero, so ".5" is
    // parsed as "0.5". front() needs a non-empty string; the empty row expects no value, so it
    // does not get here.
    if (text)
        QCOMPARE(*text, zz::FormatGeneral(std::stold(bytes.front() == '.' ? "0" + bytes : bytes)));
}

// Rows without a code are decided by the id alone. The last row repeats id 14, a date by itself,
// with the code 0.00 and expects a number, so a code wins over the id.
void TestXlsxText::dateFormats_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::newRow("built-in date 14") << 14 << QString() << true;
    QTest::newRow("built-in time 21") << 21 << QString() << true;
    QTest::newRow("built-in number 2") << 2 << QString() << false;
    QTest::newRow("built-in text 49") << 49 << QString() << false;
    QTest::newRow("custom day month year") << 164 << u"dd/mm/yyyy;@"_s << true;
    // Brackets cannot simply be skipped: [hh] holds elapsed hours and makes this a time, while the
    // d in [Red] in the next row must not make a date.
    QTest::newRow("elapsed hours") << 165 << u"[hh]:mm:ss"_s << true;
    QTest::newRow("locale and colour skipped") << 166 << u"[$-407][Red]#,##0.00"_s << false;
    QTest::newRow("letters in quotes") << 167 << u"0.00\" days\""_s << false;
    // The C++ literal stands for 0\h. The backslash makes the h plain text, so it does not count
    // as hours.
    QTest::newRow("escaped letter") << 168 << u"0\\h"_s << false;
    QTest::newRow("general") << 169 << u"General"_s << false;
    QTest::newRow("euro amount") << 170 << u"#,##0.00 [$€-407];[Red]-#,##0.00 [$€-407]"_s << false;
    QTest::newRow("custom code overrides id") << 14 << u"0.00"_s << false;
}

void TestXlsxText::dateFormats()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(bool, date);
    QCOMPARE(zz::IsDateFormat(id, code.toStdString()), date);
}

// An invalid QDate means that no text is expected, an invalid QTime that the text ends after the
// date.
void TestXlsxText::serialDates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::newRow("1900 system") << 42663.0 << false << QDate(2016, 10, 20) << QTime();
    // Serial 61 is 1 March but serial 1 is 1 January, although only 59 days lie between them. The
    // 1900 system counts a 29 February 1900 that did not exist, so serials before and after it
    // need different offsets.
    QTest::newRow("1 March 1900") << 61.0 << false << QDate(1900, 3, 1) << QTime();
    QTest::newRow("1 January 1900") << 1.0 << false << QDate(1900, 1, 1) << QTime();
    // Here day 0 is 1 January 1904: 111 years of 365 days plus 28 leap days make 40543, which is 1
    // January 2015.
    QTest::newRow("1904 system") << 40543.0 << true << QDate(2015, 1, 1) << QTime();
    QTest::newRow("with time") << 44197.5 << false << QDate(2021, 1, 1) << QTime(12, 0);
    // The serial is about 0.00009 seconds short of midnight. Rounding to whole seconds must carry
    // into the date, giving 2 January and no time, rather than 1 January with 24:00:00 or
    // 00:00:00.
    QTest::newRow("time rounds into the next day")
        << 44197.999999999 << false << QDate(2021, 1, 2) << QTime();
    QTest::newRow("negative is no date") << -1.0 << false << QDate() << QTime();
    // 31 December 9999 is serial 2958465, so this is the first day past the end.
    QTest::newRow("beyond 9999 is no date") << 2958466.0 << false << QDate() << QTime();
}

void TestXlsxText::serialDates()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    const std::optional<QString> text = zz::FormatSerialDate(serial, date1904);
    // The date column also says whether a text is expected at all. The return below keeps the
    // empty optional from being dereferenced for the two rows without a date.
    QCOMPARE(text.has_value(), date.isValid());
    if (!text)
        return;
    // The date part follows the program's own format function, while the time is fixed: 44197.5
    // gives the date, one blank and 12:00:00.
    QString expected = date.toString(zz::ShortDateFormatLongYear());
    if (time.isValid())
        expected += u' ' + time.toString(u"HH:mm:ss"_s);
    QCOMPARE(*text, expected);
}

void TestXlsxText::escapes_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("carriage return") << QByteArray("ABC_x000D_\nDEF") << u"ABC\r\nDEF"_s;
    QTest::newRow("lower-case hex") << QByteArray("_x00e4_") << u"ä"_s;
    // Unescaping is a single pass. _x005F_ becomes an underscore, and the remaining x000D_ is
    // copied as it stands; scanning the result again would wrongly turn it into a carriage return.
    QTest::newRow("escaped underscore") << QByteArray("_x005F_x000D_") << u"_x000D_"_s;
    // Two escapes make one character: D83D and DE1C combine to U+1F61C. They have to be joined
    // before UTF-8 is written, since half a pair has no valid encoding; the next row expects
    // U+FFFD for such a half.
    QTest::newRow("surrogate pair") << QByteArray("_xD83D__xDE1C_") << u"😜"_s;
    QTest::newRow("lone surrogate") << QByteArray("a_xD83D_b") << u"a\uFFFDb"_s;
    // An escape needs exactly four hex digits and the closing underscore, otherwise the text stays
    // unchanged. The final _x also checks input that ends in the middle of a possible escape.
    QTest::newRow("not an escape") << QByteArray("_x12_ _xZZZZ_ _x") << u"_x12_ _xZZZZ_ _x"_s;
}

void TestXlsxText::escapes()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    std::string out;
    zz::AppendUnescaped(out, std::string_view(stored.constData(), std::size_t(stored.size())));
    QCOMPARE(QString::fromStdString(out), expected);
}

// A target is taken relative to the folder, unless it starts with a slash and so counts from the
// package root. The resulting part name has no leading slash in either case.
void TestXlsxText::partNames_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("part");
    QTest::newRow("relative") << u"xl/"_s << u"worksheets/sheet1.xml"_s << u"xl/worksheets/sheet1.xml"_s;
    QTest::newRow("absolute") << u"xl/"_s << u"/xl/worksheets/sheetDave.xml"_s
                              << u"xl/worksheets/sheetDave.xml"_s;
    QTest::newRow("parent folder") << u"xl/worksheets/"_s << u"../sharedStrings.xml"_s
                                   << u"xl/sharedStrings.xml"_s;
    QTest::newRow("percent escape") << u"xl/"_s << u"worksheets/my%20sheet.xml"_s
                                    << u"xl/worksheets/my sheet.xml"_s;
    // Steps up beyond the root are dropped, not kept in the name and not treated as an error.
    QTest::newRow("cannot leave the package") << u""_s << u"../../etc/passwd"_s << u"etc/passwd"_s;
}

void TestXlsxText::partNames()
{
    QFETCH(QString, folder);
    QFETCH(QString, target);
    QFETCH(QString, part);
    QCOMPARE(QString::fromStdString(zz::ResolvePartName(folder.toStdString(), target.toStdString())), part);
}

void TestXlsxText::sharedStrings()
{
    // Cells refer to these strings by position, so each si must yield exactly one entry. The two
    // runs of the second item join to "abc", the phonetic reading in rPh is left out, and the
    // empty t still takes index 3.
    const zz::SharedStringTable table = zz::ParseSharedStringsXml(
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="4">)"
        R"(<si><t>Rohr</t></si><si><r><t>a</t></r><r><rPr><b/></rPr><t>bc</t></r></si>)"
        R"(<si><t>日本語</t><rPh sb="0" eb="3"><t>ニホンゴ</t></rPh></si><si><t/></si></sst>)");
    QCOMPARE(table.size(), std::size_t(4));
    QCOMPARE(table.at(0), std::string_view("Rohr"));
    QCOMPARE(table.at(1), std::string_view("abc"));
    QCOMPARE(QString::fromUtf8(table.at(2).data(), qsizetype(table.at(2).size())), u"日本語"_s);
    QCOMPARE(table.at(3), std::string_view());
}

// The quick reader of plain shared-string parts takes only what it fully understands and
// then gives exactly the XML parser's table; everything else, good or bad, goes to the parser.
void TestXlsxText::quickSharedStrings_data()
{
    QTest::addColumn<QByteArray>("xml");
    // The expected return value of the quick reader. False does not mean bad XML: rich text, a
    // comment or an empty t are valid, but are left to the parser.
    QTest::addColumn<bool>("quick");
    const QByteArray head =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)";
    // The head claims three strings whatever the items are. Rows with two items or none are still
    // accepted, so the count attribute is no condition.
    const auto sst = [&head](const QByteArray& items) { return head + items + "</sst>"; };
    QTest::newRow("plain") << sst("<si><t>Rohr</t></si><si><t xml:space=\"preserve\"> 15 mm </t></si>")
                           << true;
    QTest::newRow("references and escapes")
        << sst("<si><t>a&amp;b&lt;c&gt;&quot;&apos;&#228;&#xE4;&#x1F600;_x000D__x005F_x0041_</t></si>")
        << true;
    QTest::newRow("UTF-8, tab, line feed, lone >") << sst("<si><t>Größe\t😀\n1 > 0</t></si>") << true;
    QTest::newRow("byte-order mark, no declaration")
        << QByteArray("\xEF\xBB\xBF<sst count='1'><si><t>x</t></si></sst>\n") << true;
    // Carriage returns between elements are mere blanks and do no harm. Inside a text, as in the
    // row "carriage return" below, XML requires them to be turned into line feeds, which is left
    // to the parser.
    QTest::newRow("indented") << sst("\r\n  <si>\r\n    <t>a</t>\r\n  </si>\r\n") << true;
    QTest::newRow("empty table") << sst("") << true;
    QTest::newRow("rich text") << sst("<si><r><rPr><b/></rPr><t>a</t></r></si>") << false;
    QTest::newRow("phonetic settings")
        << sst("<si><t>a</t><phoneticPr fontId=\"2\" type=\"noConversion\"/></si><si><t>b</t><phoneticPr "
               "fontId=\"1\"/></si>")
        << true;
    QTest::newRow("phonetic settings not empty")
        << sst("<si><t>a</t><phoneticPr fontId=\"2\"></phoneticPr></si>") << false;
    QTest::newRow("phonetic run") << sst("<si><t>a</t><rPh sb=\"0\" eb=\"1\"><t>b</t></rPh></si>") << false;
    QTest::newRow("empty item") << sst("<si><t/></si>") << false;
    QTest::newRow("carriage return") << sst("<si><t>a\r\nb\rc</t></si>") << false;
    QTest::newRow("comment") << sst("<!-- x --><si><t>a</t></si>") << false;
    // The bytes F6 and DF are ö and ß in ISO-8859-1 but invalid as UTF-8. The literal is split
    // because the e would otherwise be read as another hex digit of \xDF.
    QTest::newRow("other encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst><si><t>Gr\xF6\xDF"
                      "e</t></si></sst>")
        << false;
    const QByteArray body = "<sst><si><t>a</t></si></sst>";
    QTest::newRow("declaration with the version only") << "<?xml version='1.0'?>" + body << true;
    QTest::newRow("declaration with the encoding in lower case")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>" + body << true;
    QTest::newRow("declaration standalone no, blanks around =")
        << "<?xml version = \"1.0\" standalone = \"no\"?>" + body << true;
    // XML fixes the order as version, encoding, standalone.
    QTest::newRow("declaration in the wrong order")
        << "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?>" + body << false;
    QTest::newRow("declaration of version 1.1") << "<?xml version=\"1.1\"?>" + body << false;
    QTest::newRow("declaration without blank before a pseudo-attribute")
        << "<?xml version=\"1.0\"encoding=\"UTF-8\"?>" + body << false;
    QTest::newRow("processing instruction named like a declaration")
        << "<?xml-stylesheet href=\"a\"?>" + body << false;
    QTest::newRow("invalid UTF-8") << sst("<si><t>Gr\xC3\x28</t></si>") << false;
    // ED A0 80 follows the UTF-8 bit pattern but would decode to the surrogate U+D800, which UTF-8
    // forbids.
    QTest::newRow("surrogate in UTF-8") << sst("<si><t>\xED\xA0\x80</t></si>") << false;
    QTest::newRow("]]> in text") << sst("<si><t>a]]>b</t></si>") << false;
    QTest::newRow("unknown entity") << sst("<si><t>&bogus;</t></si>") << false;
    QTest::newRow("character zero") << sst("<si><t>&#0;</t></si>") << false;
    QTest::newRow("control character") << sst("<si><t>a\x01</t></si>") << false;
    QTest::newRow("document type") << QByteArray(
                                          "<!DOCTYPE sst [<!ENTITY e \"x\">]><sst><si><t>&e;</t></si></sst>")
                                   << false;
    QTest::newRow("duplicate attribute")
        << QByteArray("<sst count=\"1\" count=\"2\"><si><t>a</t></si></sst>") << false;
    QTest::newRow("garbage after the root") << sst("<si><t>a</t></si>") + "x" << false;
    QTest::newRow("unclosed") << head + "<si><t>a</t></si>" << false;
    QTest::newRow("mismatched end") << sst("<si><t>a</x></si>") << false;

    // Long texts, read sixteen bytes at a time: each special byte at every place of a block.
    const QByteArray block = "Kupferrohr hart 15 x 1 mm, Stangen";
    for (const QByteArray& special : {QByteArray("&amp;"), QByteArray("\xC3\xA4"), QByteArray("\t"),
                                      QByteArray("\n"), QByteArray(">"), QByteArray("_x0041_")}) {
        QByteArray items;
        // Places 0 to 17 cover a full block of sixteen counted from the start of the text, and the
        // start of the next. The five bytes of &amp; cross the border at places 12 to 15.
        for (int at = 0; at <= 17; ++at)
            items += "<si><t>" + block.left(at) + special + block.mid(at) + "</t></si>";
        QTest::addRow("long texts with %s", special.toHex().constData()) << sst(items) << true;
    }
    // Twenty good bytes come first, so a whole block has passed before the bad ones appear. The
    // row names use hex because some of these bytes cannot be printed.
    for (const QByteArray& bad :
         {QByteArray("]]>"), QByteArray("\x01"), QByteArray("\r"), QByteArray("\xC3\x28")})
        QTest::addRow("long text with %s after sixteen bytes", bad.toHex().constData())
            << sst("<si><t>" + block.left(20) + bad + block.mid(20) + "</t></si>") << false;

    // Many items over several buffer refills, a reference cut by a refill.
    QByteArray many = head;
    int n = 0;
    while (many.size() < (3 << 20))
        many += "<si><t>Artikel " + QByteArray::number(n++) + " &amp; Zubeh&#246;r</t></si>";
    QTest::newRow("three megabytes") << many + "</sst>" << true;
    // The 7 is the length of <si><t>. The reference therefore starts three bytes before 1 MiB:
    // "&am" ends the first MiB and "p;" begins the next. A change to the text before the x run
    // must keep this sum right.
    QByteArray big = head + "<si><t>" + QByteArray((1 << 20) - 3 - head.size() - 7, 'x') + "&amp;" +
                     QByteArray(2 << 20, 'y') + "</t></si></sst>";
    QTest::newRow("reference at a refill") << big << true;
}

void TestXlsxText::quickSharedStrings()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, quick);
    const std::string_view bytes(xml.constData(), std::size_t(xml.size()));
    zz::SharedStringTable fast;
    // Each parser gets its own source over the same bytes, so the second starts from the beginning
    // again. The view points into xml, which lives until the function ends.
    QCOMPARE(zz::ParseSimpleSharedStrings(zz::ReadFromMemory(bytes), fast), quick);
    zz::SharedStringTable full;
    bool fullRead = true;
    try {
        // The parser also runs on rows the quick reader refuses. There it may succeed or throw
        // zz::Error; an exception of another type would still fail the test.
        zz::ParseSharedStrings(zz::ReadFromMemory(bytes), u"xl/sharedStrings.xml"_s, 256, full);
    } catch (const zz::Error&) {
        fullRead = false;
    }
    // After a refusal the contents of fast are not checked, so callers get no promise here about
    // what it holds.
    if (!quick)
        return;
    // Input the quick reader accepts must not be an error for the parser, or damage would go
    // unnoticed on the quick way.
    QVERIFY(fullRead);
    QCOMPARE(fast.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i)
        QCOMPARE(fast.at(i), full.at(i));
}

// The texts the row prefetcher appends are CellText's, damage included.
void TestXlsxText::appendedAsCellText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("style");
    QTest::addColumn<QByteArray>("value");
    // The kind travels as an int, which QTest can store without the enum being registered as a
    // metatype; the test casts it back.
    const auto add = [](const char* name, zz::CellKind kind, int style, const char* value) {
        QTest::newRow(name) << int(kind) << style << QByteArray(value);
    };
    // The value of a shared-string row is an index into the table filled in appendedAsCellText(),
    // where 0 to 11 exist. The order of the append calls there must match these names.
    add("shared string", zz::CellKind::SharedString, 0, "0");
    add("shared string with byte order mark", zz::CellKind::SharedString, 0, " 1 ");
    add("shared string not UTF-8", zz::CellKind::SharedString, 0, "2");
    add("shared string out of range", zz::CellKind::SharedString, 0, "99");
    add("shared string, umlauts, euro, long ASCII runs", zz::CellKind::SharedString, 0, "3");
    add("shared string beyond the BMP, BOM inside", zz::CellKind::SharedString, 0, "4");
    add("shared string with half a surrogate pair", zz::CellKind::SharedString, 0, "5");
    add("shared string overlong", zz::CellKind::SharedString, 0, "6");
    add("shared string non-character", zz::CellKind::SharedString, 0, "7");
    add("shared string cut in a sequence", zz::CellKind::SharedString, 0, "8");
    add("shared string overlong in three bytes", zz::CellKind::SharedString, 0, "9");
    add("shared string, long ASCII run then malformed", zz::CellKind::SharedString, 0, "10");
    add("shared string, long ASCII run then beyond the BMP", zz::CellKind::SharedString, 0, "11");
    add("shared string index no number", zz::CellKind::SharedString, 0, "x");
    add("plain number", zz::CellKind::Number, 0, "-0012.5000");
    add("small number", zz::CellKind::Number, 0, "0.00000125");
    add("number with exponent", zz::CellKind::Number, 0, "1.5E+20");
    // Style 1 is the entry of dateStyles that is true, so the number is shown as a date: 45000.5
    // is noon on 15 March 2023 in the 1900 system.
    add("number with a date style", zz::CellKind::Number, 1, "45000.5");
    add("empty number", zz::CellKind::Number, 0, " ");
    add("no number", zz::CellKind::Number, 0, "12a");
    add("inline string", zz::CellKind::InlineString, 0, "a_x0041_b");
    add("boolean", zz::CellKind::Boolean, 0, "1");
}

void TestXlsxText::appendedAsCellText()
{
    QFETCH(int, kind);
    QFETCH(int, style);
    QFETCH(QByteArray, value);
    const zz::test::DecimalSeparatorGuard separator(u',');
    zz::SharedStringTable strings;
    strings.append("Größe");
    strings.append("\xEF\xBB\xBFmit BOM");
    // C3 announces a second byte, but 28 is a plain bracket. The literals here are split wherever
    // the next letter could be read as a further hex digit.
    strings.append("a\xC3\x28"
                   "b");
    strings.append("Gr\xC3\xB6\xC3\x9F"
                   "e 5 \xE2\x82\xAC Kupferrohr 15 x 1 mm, hart \xC3\x84\xC3\x96\xC3\x9C abcdefghijklmnopq");
    strings.append("Rohr \xF0\x9F\x98\x80 Bogen \xEF\xBB\xBF"
                   "danach \xC3\xA4");
    strings.append("x\xED\xA0\x80"
                   "y \xC3\xA4");
    // C0 AF is a slash spelled with two bytes instead of one, which UTF-8 forbids; E0 80 AF
    // further down is the same in three.
    strings.append("\xC0\xAF"
                   "abc");
    strings.append("a\xEF\xBF\xBF"
                   "b");
    // The first two bytes of a three-byte sequence with nothing after them, so decoding has to
    // stop at the end of the string.
    strings.append("ab\xE2\x82");
    strings.append("\xE0\x80\xAF"
                   "abcdefghij");
    // The 21 letters before the bad byte let a fast path for ASCII get going before it has to give
    // way.
    strings.append("abcdefghijklmnopqrstu\xC3\x28"
                   "xyz abcdefghijklmnopqrstuvwxyz \xC3\xA4");
    strings.append("Kupferrohr hart 15 x 1 mm \xF0\x9F\x98\x80 Stangen zu 5 m \xE2\x82\xAC");
    const std::vector<bool> dateStyles{false, true};
    // Holds the addresses of strings and dateStyles, so both must outlive it.
    const zz::CellContext context{&strings, &dateStyles, false};
    zz::SheetCell cell;
    cell.kind = zz::CellKind(kind);
    cell.style = style;
    cell.value = value.toStdString();

    QString expected;
    bool damaged = false;
    try {
        // CellText sets the standard. If it throws, expected stays empty and damaged records that
        // the other function has to throw too.
        expected = zz::CellText(cell, context);
    } catch (const zz::XlsxFailure&) {
        damaged = true;
    }
    // Text already in the buffer shows that the function appends and does not overwrite.
    std::u16string out = u"vorher|";
    try {
        zz::AppendCellText(cell, context, out);
        QVERIFY(!damaged);
    } catch (const zz::XlsxFailure&) {
        QVERIFY(damaged);
    }
    // This also holds after a failure: expected is then empty, so the buffer must be exactly
    // "vorher|" again, with no half-written cell text left behind.
    QCOMPARE(QString::fromStdU16String(out), u"vorher|"_s + expected);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestXlsxText)
#include "TestXlsxText.moc"

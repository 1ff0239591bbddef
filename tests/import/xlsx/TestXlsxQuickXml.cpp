// The quick worksheet reader against expat: the same rows and cells, the same refusals, and
// where it gives up, a hand-over that expat finishes.

#include "import/xlsx/XlsxFailure.h"
#include "import/xlsx/XlsxQuickXml.h"
#include "import/xlsx/XlsxSheetParser.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
const std::string kHead = std::string(kDeclaration) + "\r\n" +
                          R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

std::string Sheet(const std::string& rows)
{
    return kHead + "<sheetData>" + rows + "</sheetData></worksheet>";
}

// What a parse gave: one line per cell, or the failure.
struct Outcome {
    QStringList cells;
    QString failure;
};

Outcome Parse(const std::string& xml, bool quick, std::size_t piece, int maxDepth = 64)
{
    Outcome outcome;
    zz::SheetParser parser(u"xl/worksheets/sheet1.xml"_s, maxDepth);
    parser.setQuick(quick);
    std::string_view rest = xml;
    parser.start([&rest, piece](char* buffer, std::size_t size) {
        const std::size_t n = std::min({size, piece, rest.size()});
        std::memcpy(buffer, rest.data(), n);
        rest.remove_prefix(n);
        return n;
    });
    try {
        while (parser.nextRow()) {
            for (const zz::SheetCell& cell : parser) {
                outcome.cells.append(
                    u"%1/%2 kind %3 style %4: %5"_s.arg(parser.row())
                        .arg(cell.column)
                        .arg(int(cell.kind))
                        .arg(cell.style)
                        .arg(QString::fromUtf8(cell.value.data(), qsizetype(cell.value.size()))));
            }
        }
    } catch (const zz::XlsxFailure& e) {
        outcome.failure = e.message();
    }
    return outcome;
}

// Whether the quick reader reads the whole document without handing over.
bool QuickReadsAll(const std::string& xml)
{
    std::string_view rest = xml;
    zz::QuickXmlReader reader(
        [&rest](char* buffer, std::size_t size) {
            const std::size_t n = std::min(size, rest.size());
            std::memcpy(buffer, rest.data(), n);
            rest.remove_prefix(n);
            return n;
        },
        {});
    const bool never = false;
    return reader.run(never) == zz::QuickXmlReader::Step::End;
}

} // namespace

class TestXlsxQuickXml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void agreesWithExpat_data();
    void agreesWithExpat();
};

void TestXlsxQuickXml::agreesWithExpat_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("quickAlone"); // read to the end without expat
    QTest::addColumn<bool>("refused");
    const auto add = [](const char* name, const std::string& xml, bool quickAlone, bool refused) {
        QTest::newRow(name) << QByteArray::fromStdString(xml) << quickAlone << refused;
    };
    const std::string cells = R"(<c r="A1" t="s"><v>0</v></c><c r="B1" s="2"><v>1.5</v></c>)";

    add("plain",
        Sheet(R"(<row r="1" spans="1:2">)" + cells + R"(</row><row r="3"><c r="C3"><v>7</v></c></row>)"),
        true, false);
    add("rows and cells without references",
        Sheet(R"(<row><c><v>1</v></c><c t="b"><v>1</v></c></row><row><c r="D2"/><c><v>2</v></c></row>)"),
        true, false);
    add("prefixed names",
        R"(<x:worksheet xmlns:x="urn:x"><x:sheetData><x:row r="2"><x:c r="B2" x:t="str"><x:v>a</x:v></x:c></x:row></x:sheetData></x:worksheet>)",
        true, false);
    add("entities, references, line ends",
        Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;b&lt;&gt;&quot;&apos;&#x41;&#66;&#xe4;"
              "&#x1F600;\r\nc\rd\ne ]] &gt;</t></is></c></row>"),
        true, false);
    add("attribute white space and quotes",
        Sheet("<row r='1' spans=\"1:2\t3\r\n4\rx\" ><c r = \"A1\" s=' 12' t=\"s\" "
              "foo='a>b\"c&#10;'><v>3</v></c></row>"),
        true, false);
    add("UTF-8 text",
        Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>Größe \xE2\x82\xAC \xF0\x9F\x98\x80</v></c></row>"),
        true, false);
    add("empty root", std::string(kDeclaration) + "<worksheet/>", true, false);
    add("no declaration, white space around",
        " \n<worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>\n ", true, false);
    add("rich inline text with phonetic runs",
        Sheet(
            R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>ab</t></r><rPh><t>x</t></rPh><r><t>c</t></r></is></c></row>)"),
        true, false);

    // Outside the quick reader's shape: expat reads on from where it stopped.
    add("comment between cells",
        Sheet(R"(<row r="1"><c r="A1"><v>1</v></c><!-- x --><c r="B1"><v>2</v></c></row>)"), false, false);
    add("CDATA in a value", Sheet(R"(<row r="1"><c r="A1" t="str"><v><![CDATA[<1>]]></v></c></row>)"), false,
        false);
    add("processing instruction after the root",
        Sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)") + "<?pi x?>", false, false);
    add("comment before the root",
        "<!-- x --><worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>", false,
        false);
    add("element name not ASCII", Sheet(R"(<row r="1"><c r="A1"><v>1</v><wért/></c></row>)"), false, false);
    add("Latin-1 declared",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\" "
        "t=\"str\"><v>Gr\xF6\xDF"
        "e</v></c></row></sheetData></worksheet>",
        false, false);
    add("byte order mark",
        "\xEF\xBB\xBF<worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>", false,
        false);
    add("declaration of version 1.1",
        "<?xml version=\"1.1\"?><worksheet><sheetData><row r=\"1\">" + cells +
            "</row></sheetData></worksheet>",
        false, false);
    add("character reference with leading zeros",
        Sheet(R"(<row r="1"><c r="A1" t="str"><v>&#00000065;</v></c></row>)"), false, false);

    // Refused by both.
    add("end tag does not match", Sheet(R"(<row r="1"><c r="A1"><v>1</c></v></row>)"), false, true);
    add("end tag longer", Sheet(R"(<row r="1"><c r="A1"><v>1</vv></c></row>)"), false, true);
    add("duplicate attribute", Sheet(R"(<row r="1"><c r="A1" r="B1"><v>1</v></c></row>)"), false, true);
    add("attributes without space between", Sheet(R"(<row r="1"><c r="A1"s="1"><v>1</v></c></row>)"), false,
        true);
    add("attribute without quotes", Sheet(R"(<row r=1><c r="A1"><v>1</v></c></row>)"), false, true);
    add("less-than in an attribute", Sheet(R"(<row r="1"><c r="A<1"><v>1</v></c></row>)"), false, true);
    add("]]> in text", Sheet(R"(<row r="1"><c r="A1" t="str"><v>a]]>b</v></c></row>)"), false, true);
    add("control character", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\x01</v></c></row>"), false, true);
    add("control character in an attribute", Sheet("<row r=\"1\" x=\"\x1F\"><c r=\"A1\"><v>1</v></c></row>"),
        false, true);
    add("broken UTF-8", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\xC3\x28</v></c></row>"), false, true);
    add("overlong UTF-8", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xC0\xAF</v></c></row>"), false, true);
    add("surrogate in UTF-8", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xED\xA0\x80</v></c></row>"),
        false, true);
    add("U+FFFF", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xEF\xBF\xBF</v></c></row>"), false, true);
    add("unknown entity", Sheet(R"(<row r="1"><c r="A1" t="str"><v>&nbsp;</v></c></row>)"), false, true);
    add("reference to character 0", Sheet(R"(<row r="1"><c r="A1" t="str"><v>&#0;</v></c></row>)"), false,
        true);
    add("reference with capital X", Sheet(R"(<row r="1"><c r="A1" t="str"><v>&#X41;</v></c></row>)"), false,
        true);
    add("ampersand alone", Sheet(R"(<row r="1"><c r="A1" t="str"><v>a & b</v></c></row>)"), false, true);
    add("cut short", Sheet(R"(<row r="1">)" + cells + "</row>").substr(0, 200), false, true);
    add("cut inside a tag", kHead + "<sheetData><row r=\"1\"><c r=\"A", false, true);
    add("element after the root", Sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)") + "<x/>", false, true);
    add("text before the root", "x<worksheet/>", false, true);
    add("text after the root", "<worksheet/>x", false, true);
    add("no root", std::string(kDeclaration), false, true);
    add("document type", "<!DOCTYPE worksheet [<!ENTITY e \"x\">]><worksheet/>", false, true);
    add("declaration not at the start", " <?xml version=\"1.0\"?><worksheet/>", false, true);
    add("rows not ascending",
        Sheet(R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="1"><c r="A1"><v>1</v></c></row>)"), true,
        true);
    add("cell beyond the last column", Sheet(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"), true, true);
    std::string deep = kHead + "<sheetData>";
    for (int i = 0; i < 70; ++i)
        deep += "<a>";
    add("nested too deep", deep, false, true);
}

void TestXlsxQuickXml::agreesWithExpat()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, quickAlone);
    QFETCH(bool, refused);
    const std::string text = xml.toStdString();
    QCOMPARE(QuickReadsAll(text), quickAlone);
    const Outcome expat = Parse(text, false, std::size_t(1) << 20);
    QCOMPARE(!expat.failure.isEmpty(), refused);
    // Whole, and in pieces that cut every token somewhere.
    for (const std::size_t piece : {std::size_t(1) << 20, std::size_t(1), std::size_t(7)}) {
        const Outcome quick = Parse(text, true, piece);
        QCOMPARE(quick.cells, expat.cells);
        QCOMPARE(quick.failure.isEmpty(), expat.failure.isEmpty());
        // expat's line numbers count from the hand-over; the rest of the message is the same.
        const auto cause = [](const QString& failure) { return failure.section(u" in Zeile"_s, 0, 0); };
        QCOMPARE(cause(quick.failure), cause(expat.failure));
    }
}

QTEST_GUILESS_MAIN(TestXlsxQuickXml)
#include "TestXlsxQuickXml.moc"

// The quick worksheet reader against expat: the same rows and cells, the same refusals, and
// where it gives up, a hand-over that expat finishes.

#include "import/xlsx/QuickXmlReader.h"
#include "import/xlsx/XlsxFailure.h"
#include "import/xlsx/XlsxSheetParser.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Reads the same worksheet XML through SheetParser with the quick reader on and off and demands
// equal cells and equal refusals. Parse turns one run into an Outcome; CompareWithExpat takes the
// expat run as the yardstick and repeats the quick run with the input cut into pieces of different
// sizes. QuickReadsAll drives QuickXmlReader directly to learn whether it reaches the end by
// itself. The tables state which documents it must finish alone, which are refused, and how many
// cells the shortcut takes.
constexpr const char* kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
const std::string kHead = std::string(kDeclaration) + "\r\n" +
                          R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

// The rows go in unchecked, so a caller can pass broken markup or append text behind the root.
std::string Sheet(const std::string& rows)
{
    return kHead + "<sheetData>" + rows + "</sheetData></worksheet>";
}

// What a parse gave: one line per cell, or the failure.
struct Outcome {
    // Cells read before a failure stay in the list, so a refused document must also give the same
    // cells up to the refusal.
    QStringList cells;
    QString failure;
    std::size_t shortcutCells = 0;
};

Outcome Parse(const std::string& xml, bool quick, std::size_t piece, int maxDepth = 64)
{
    Outcome outcome;
    zz::SheetParser parser(u"xl/worksheets/sheet1.xml"_s, maxDepth);
    parser.setQuick(quick);
    std::string_view rest = xml;
    // Hands out the smallest of the buffer size, the piece size and what is left. With a piece of
    // 7 and a large enough buffer, 20 bytes arrive as 7, 7, 6 and then 0, which marks the end of
    // the input.
    parser.start([&rest, piece](char* buffer, std::size_t size) {
        const std::size_t n = std::min({size, piece, rest.size()});
        std::memcpy(buffer, rest.data(), n);
        rest.remove_prefix(n);
        return n;
    });
    try {
        while (parser.nextRow()) {
            for (const zz::SheetCell& cell : parser) {
                // The value is filled in last: a percent sign with a digit in the cell's text
                // would otherwise be taken for a placeholder by a later arg().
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
    // Read after the catch, so the count also holds for a document that was refused partway.
    outcome.shortcutCells = parser.shortcutCells();
    return outcome;
}

// The quick reader gives what expat gives: the whole text at once, and in pieces that cut every
// token somewhere. Returns the cells the shortcut took when it had the whole text.
std::size_t CompareWithExpat(const std::string& text, bool refused, int maxDepth = 64)
{
    const Outcome expat = Parse(text, false, std::size_t(1) << 20, maxDepth);
    // QCOMPARE returns without a value when it fails, which a function returning a size does not
    // allow; hence the lambda. A failure is recorded and the comparisons below still run.
    [&] { QCOMPARE(!expat.failure.isEmpty(), refused); }();
    std::size_t taken = 0;
    // Only the first size, 1 MiB, passes these short texts whole, and only its shortcut count is
    // kept. The runs with 1 and 7 bytes are judged by cells and failure alone.
    for (const std::size_t piece : {std::size_t(1) << 20, std::size_t(1), std::size_t(7)}) {
        const Outcome quick = Parse(text, true, piece, maxDepth);
        if (piece == std::size_t(1) << 20)
            taken = quick.shortcutCells;
        [&] {
            QCOMPARE(quick.cells, expat.cells);
            QCOMPARE(quick.failure.isEmpty(), expat.failure.isEmpty());
            // expat's line numbers count from the hand-over; the rest of the message is the same.
            const auto cause = [](const QString& failure) { return failure.section(u" in Zeile"_s, 0, 0); };
            // A message without " in Zeile" is compared whole, and an empty one stays empty.
            QCOMPARE(cause(quick.failure), cause(expat.failure));
        }();
    }
    return taken;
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
    // Any other step, whether a hand-over or an error, counts as not having read everything.
    return reader.run(never) == zz::QuickXmlReader::Step::End;
}

} // namespace

class TestQuickXmlReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void agreesWithExpat_data();
    void agreesWithExpat();
    void shortcutTakesUsualCells_data();
    void shortcutTakesUsualCells();
    void shortcutKeepsTheDepthBound();
};

void TestQuickXmlReader::agreesWithExpat_data()
{
    // Bytes rather than QString, because some rows hold broken UTF-8 or Latin-1 that must reach
    // the readers unchanged.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("quickAlone"); // read to the end without expat
    QTest::addColumn<bool>("refused");
    // The two flags are independent: false and false is a valid document that expat has to finish,
    // true and true is sound XML that breaks a rule of the worksheet.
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
    // By XML's rules both CR LF and a lone CR become LF, so "\r\nc\rd\ne" reads as c, d and e,
    // each after one LF. Two closing brackets are allowed in text as long as no > follows them
    // directly.
    add("entities, references, line ends",
        Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;b&lt;&gt;&quot;&apos;&#x41;&#66;&#xe4;"
              "&#x1F600;\r\nc\rd\ne ]] &gt;</t></is></c></row>"),
        true, false);
    // Tabs and line ends written in an attribute turn into blanks, while the reference &#10; stays
    // a line feed. Neither > nor the other kind of quote ends the value.
    add("attribute white space and quotes",
        Sheet("<row r='1' spans=\"1:2\t3\r\n4\rx\" ><c r = \"A1\" s=' 12' t=\"s\" "
              "foo='a>b\"c&#10;'><v>3</v></c></row>"),
        true, false);
    add("UTF-8 text",
        Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>Größe \xE2\x82\xAC \xF0\x9F\x98\x80</v></c></row>"),
        true, false);
    add("empty root", std::string(kDeclaration) + "<worksheet/>", true, false);
    // White space may come first only because there is no declaration; the row "declaration not at
    // the start" shows the refusal otherwise.
    add("no declaration, white space around",
        " \n<worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>\n ", true, false);
    // The text in rPh is no part of the cell: "ab" and "c" join to "abc".
    add("rich inline text with phonetic runs",
        Sheet(
            R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>ab</t></r><rPh><t>x</t></rPh><r><t>c</t></r></is></c></row>)"),
        true, false);

    // Outside the quick reader's shape: expat reads on from where it stopped.
    add("comment between cells",
        Sheet(R"(<row r="1"><c r="A1"><v>1</v></c><!-- x --><c r="B1"><v>2</v></c></row>)"), false, false);
    add("CDATA in a value", Sheet(R"(<row r="1"><c r="A1" t="str"><v><![CDATA[<1>]]></v></c></row>)"), false,
        false);
    // The quick reader gives up only after the cell has been read, so this covers a hand-over with
    // no cells left to come.
    add("processing instruction after the root",
        Sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)") + "<?pi x?>", false, false);
    add("comment before the root",
        "<!-- x --><worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>", false,
        false);
    add("element name not ASCII", Sheet(R"(<row r="1"><c r="A1"><v>1</v><wért/></c></row>)"), false, false);
    // The literal is split before the e because e is a hexadecimal digit and would be drawn into
    // the escape \xDF.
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
    // XML forbids this sequence in text unless the > is escaped.
    add("]]> in text", Sheet(R"(<row r="1"><c r="A1" t="str"><v>a]]>b</v></c></row>)"), false, true);
    add("control character", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\x01</v></c></row>"), false, true);
    add("control character in an attribute", Sheet("<row r=\"1\" x=\"\x1F\"><c r=\"A1\"><v>1</v></c></row>"),
        false, true);
    // \xC3 opens a two-byte sequence, but \x28 is no continuation byte, as those run from \x80 to
    // \xBF.
    add("broken UTF-8", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\xC3\x28</v></c></row>"), false, true);
    // The two bytes would decode to U+002F, a slash, which UTF-8 must write as one byte.
    add("overlong UTF-8", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xC0\xAF</v></c></row>"), false, true);
    // The bytes work out to U+D800, the first surrogate, which is no character in UTF-8 or XML.
    add("surrogate in UTF-8", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xED\xA0\x80</v></c></row>"),
        false, true);
    add("U+FFFF", Sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xEF\xBF\xBF</v></c></row>"), false, true);
    // XML itself defines only amp, lt, gt, quot and apos; nbsp comes from HTML.
    add("unknown entity", Sheet(R"(<row r="1"><c r="A1" t="str"><v>&nbsp;</v></c></row>)"), false, true);
    add("reference to character 0", Sheet(R"(<row r="1"><c r="A1" t="str"><v>&#0;</v></c></row>)"), false,
        true);
    add("reference with capital X", Sheet(R"(<row r="1"><c r="A1" t="str"><v>&#X41;</v></c></row>)"), false,
        true);
    add("ampersand alone", Sheet(R"(<row r="1"><c r="A1" t="str"><v>a & b</v></c></row>)"), false, true);
    // Head, sheetData, row tag and first cell take 184 characters and the start tag of B1 another
    // 16, so the cut at 200 falls between two tags with five elements still to be closed, counting
    // that cell.
    add("cut short", Sheet(R"(<row r="1">)" + cells + "</row>").substr(0, 200), false, true);
    add("cut inside a tag", kHead + "<sheetData><row r=\"1\"><c r=\"A", false, true);
    add("element after the root", Sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)") + "<x/>", false, true);
    add("text before the root", "x<worksheet/>", false, true);
    add("text after the root", "<worksheet/>x", false, true);
    add("no root", std::string(kDeclaration), false, true);
    // Well-formed XML with a harmless entity, yet both ways of reading must refuse a document
    // type.
    add("document type", "<!DOCTYPE worksheet [<!ENTITY e \"x\">]><worksheet/>", false, true);
    add("declaration not at the start", " <?xml version=\"1.0\"?><worksheet/>", false, true);
    // Row order and the column limit are no matter of XML, so the quick reader alone reaches the
    // end here and in the next row; the refusal comes from SheetParser.
    add("rows not ascending",
        Sheet(R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="1"><c r="A1"><v>1</v></c></row>)"), true,
        true);
    add("cell beyond the last column", Sheet(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"), true, true);
    // worksheet, sheetData and 70 nested elements make 72 levels, beyond the 64 that Parse allows
    // by default.
    std::string deep = kHead + "<sheetData>";
    for (int i = 0; i < 70; ++i)
        deep += "<a>";
    add("nested too deep", deep, false, true);
}

void TestQuickXmlReader::agreesWithExpat()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, quickAlone);
    QFETCH(bool, refused);
    const std::string text = xml.toStdString();
    QCOMPARE(QuickReadsAll(text), quickAlone);
    CompareWithExpat(text, refused);
}

void TestQuickXmlReader::shortcutTakesUsualCells_data()
{
    // Only the rows are given here; the test wraps them with Sheet, unlike the table above, which
    // holds whole documents.
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<int>("taken"); // cells the shortcut takes
    QTest::addColumn<bool>("refused");
    const auto add = [](const char* name, const char* rows, int taken, bool refused = false) {
        QTest::newRow(name) << QByteArray(rows) << taken << refused;
    };
    add("usual cells",
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="2"><v>1.5</v></c><c r="C1" s="1" t="n"><v>-1E-3</v></c></row>)",
        3);
    add("attributes in another order", R"(<row r="1"><c t="s" s="0" r="A1"><v>0</v></c></row>)", 1);
    add("no reference", R"(<row r="2"><c t="s"><v>0</v></c><c s="3"><v>7</v></c></row>)", 2);
    add("empty value and markup characters",
        R"(<row r="1"><c r="A1" t="str"><v></v></c><c r="B1" t="str"><v>a>b "c" 'd' [e]</v></c></row>)", 1);
    add("value of an inline string", R"(<row r="1"><c r="A1" t="inlineStr"><v>x</v></c></row>)", 1);
    // The shortcut goes by the shape of the markup. It takes this cell and the next one, which
    // therefore count, and the reference is refused all the same.
    add("reference beyond the last column", R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)", 1, true);
    add("reference not a reference", R"(<row r="1"><c r="1A"><v>1</v></c></row>)", 1, true);
    // The second row has no number and gets 2 from its cell A2, which comes after row 3. Both
    // cells were taken before the refusal.
    add("rows not ascending by the cell",
        R"(<row r="3"><c r="A3"><v>1</v></c></row><row><c r="A2"><v>1</v></c></row>)", 2, true);

    // Left to the quick reader: every other shape.
    add("empty cell", R"(<row r="1"><c r="A1" s="1"/></row>)", 0);
    add("formula", R"(<row r="1"><c r="A1"><f>1+1</f><v>2</v></c></row>)", 0);
    // One blank stands in a start tag and one in an end tag, so each cell departs from the usual
    // shape in its own place.
    add("space before the end of the tag",
        R"(<row r="1"><c r="A1" ><v>1</v></c><c r="B1"><v>1</v ></c></row>)", 0);
    add("single quotes", R"(<row r="1"><c r='A1'><v>1</v></c></row>)", 0);
    add("two spaces", R"(<row r="1"><c  r="A1"><v>1</v></c></row>)", 0);
    add("other attribute", R"(<row r="1"><c r="A1" cm="1"><v>1</v></c></row>)", 0);
    add("entity in the value", R"(<row r="1"><c r="A1" t="str"><v>a&amp;b</v></c></row>)", 0);
    add("UTF-8 in the value",
        "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>Gr\xC3\xB6\xC3\x9F"
        "e</v></c></row>",
        0);
    add("line end in the value", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\r\nb</v></c></row>", 0);
    add("entity in an attribute", R"(<row r="1"><c r="A&#49;"><v>1</v></c></row>)", 0);
    add("prefixed cell", R"(<row r="1"><x:c r="A1"><v>1</v></x:c></row>)", 0);
    // The cell before the row is not taken; the one counted is A1 inside the row.
    add("cell outside a row", R"(<c r="A1"><v>1</v></c><row r="1"><c r="A1"><v>1</v></c></row>)", 1);
    // In this row and the two after it the shortcut has to leave the cell alone, so that the full
    // check finds the error and refuses it.
    add("duplicate attribute", R"(<row r="1"><c r="A1" r="B1"><v>1</v></c></row>)", 0, true);
    add("]]> in the value", R"(<row r="1"><c r="A1" t="str"><v>a]]>b</v></c></row>)", 0, true);
    add("end tags crossed", R"(<row r="1"><c r="A1"><v>1</c></v></row>)", 0, true);
}

void TestQuickXmlReader::shortcutTakesUsualCells()
{
    QFETCH(QByteArray, rows);
    QFETCH(int, taken);
    QFETCH(bool, refused);
    // Besides the count, this runs the whole comparison with expat, so a cell taken by the
    // shortcut must also carry the same column, kind, style and text.
    QCOMPARE(CompareWithExpat(Sheet(rows.toStdString()), refused), std::size_t(taken));
}

void TestQuickXmlReader::shortcutKeepsTheDepthBound()
{
    // worksheet, sheetData, row, c, v: five levels. At a bound of four the cell's value is one
    // too deep, and the shortcut must not take it past the check.
    const std::string text = Sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    // A depth equal to the bound is still allowed: five levels pass at five, and the shortcut
    // takes the cell.
    QCOMPARE(CompareWithExpat(text, false, 5), std::size_t(1));
    QCOMPARE(CompareWithExpat(text, true, 4), std::size_t(0));
}

// Needs no display, as it runs on QCoreApplication. The .moc is included because the Q_OBJECT
// class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestQuickXmlReader)
#include "TestQuickXmlReader.moc"

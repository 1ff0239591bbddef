/*
 * Turns the XML events of a spreadsheet's content part into runs of rows and cells, stopping at
 * the end of a row so that the caller can collect it. m_level counts the open elements; the table,
 * row, cell and paragraph levels hold the depth at which that element opened, or -1, and the
 * handlers choose their work by the innermost one set. m_skipFrom mutes everything inside an
 * element that is not read. Cells of a plain shape bypass the handlers through takeCell(), which
 * has to leave the same state behind. startCell() gathers the raw values and endCell() formats
 * them.
 */
#include "import/ods/OdsContentParser.h"

#include "import/xlsx/QuickXmlLex.h"
#include "import/xlsx/XlsxCellText.h"
#include "support/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The spaces one <text:s/> may stand for; more is no text a cell holds.
constexpr long long MaxSpaces = 32767;
// The bytes of a cell's text kept; the rest of a longer text is left out.
constexpr std::size_t MaxCellBytes = std::size_t(16) << 20;

// The local part of a name read without namespaces ("table:table-row" -> "table-row").
std::string_view Local(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// A count attribute (number-rows-repeated and the like): a whole number from 1 to `bound`;
// anything else counts as 1, a larger one as `bound`.
long long CountAttribute(const char* text, long long bound)
{
    if (text == nullptr)
        return 1;
    std::string_view view(text);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t' || view.front() == '\n'))
        view.remove_prefix(1);
    long long value = 0;
    const char* p = view.data();
    const char* end = p + view.size();
    // Leaving as soon as the bound is passed also keeps the sum from overflowing: with a bound of
    // 32767 the value can reach 327679 at most before the return.
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > bound)
            return bound;
    }
    return value < 1 ? 1 : value;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A duration as office:time-value holds it ("PT18H30M00S", "-PT1H", "P1DT2H") in seconds.
std::optional<double> DurationSeconds(std::string_view text)
{
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() != 'P')
        return std::nullopt;
    text.remove_prefix(1);
    double seconds = 0;
    // The same letter means different things before and after the 'T': an 'M' before it would be
    // months and is refused, after it minutes. "P1DT2H" gives 86400 + 7200 = 93600 seconds.
    bool inTime = false;
    bool any = false;
    while (!text.empty()) {
        if (text.front() == 'T') {
            if (inTime)
                return std::nullopt;
            inTime = true;
            text.remove_prefix(1);
            continue;
        }
        double number = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        // A number has to be followed by its unit, so "PT5" is refused here. from_chars also
        // accepts a minus sign, "inf" and "nan", hence the checks of the value itself.
        if (result.ec != std::errc() || result.ptr == text.data() + text.size() || !std::isfinite(number) ||
            number < 0)
            return std::nullopt;
        const char unit = *result.ptr;
        text.remove_prefix(std::size_t(result.ptr - text.data()) + 1);
        if (!inTime && unit == 'D')
            seconds += number * 86400;
        else if (!inTime && unit == 'W')
            seconds += number * 7 * 86400;
        else if (inTime && unit == 'H')
            seconds += number * 3600;
        else if (inTime && unit == 'M')
            seconds += number * 60;
        else if (inTime && unit == 'S')
            seconds += number;
        else
            return std::nullopt; // years and months have no fixed length
        any = true;
    }
    // "P" and "PT" get this far without one component and are no duration; a sum of finite parts
    // can still overflow to infinity.
    if (!any || !std::isfinite(seconds))
        return std::nullopt;
    return negative ? -seconds : seconds;
}

} // namespace

OdsContentParser::OdsContentParser(QString partName, int maxDepth)
    : QuickExpatParser(std::move(partName), maxDepth,
                       {this, &OdsContentParser::onStart, &OdsContentParser::onEnd, &OdsContentParser::onText,
                        &OdsContentParser::onShortcut})
{
}

// Resets the whole position in the document, but not m_wanted: a column filter set earlier stays
// in force over a restart.
void OdsContentParser::start(ChunkReader read, OdsTableChoice choice)
{
    startReading(std::move(read));
    m_choice = std::move(choice);
    m_hiddenStyles.clear();
    m_styleName.clear();
    m_level = 0;
    m_skipFrom = m_tableLevel = m_rowLevel = m_cellLevel = m_paragraphLevel = -1;
    m_tables = 0;
    m_chosenIndex = -1;
    m_chosenName.clear();
    m_tableDone = false;
    m_nextRow = 0;
    m_rowStart = m_rowCount = 0;
    m_cells.clear();
}

// The end of the table stops the reading just as a row does, so m_tableDone is looked at again
// afterwards to tell the two apart. Once it is set, further calls return false without reading on.
bool OdsContentParser::nextRow()
{
    if (m_tableDone)
        return false;
    return readOn() && !m_tableDone;
}

const OdsCell* FindOdsCell(const std::vector<OdsCell>& cells, int column)
{
    // Finds the first run that starts after the column; the one before it is the only run that can
    // cover it, as runs ascend and do not overlap. With runs at 0 (3 columns) and 5 (1 column),
    // column 2 lies in the first, while column 4 fails 4 < 0 + 3 and gives nullptr.
    const auto after = std::upper_bound(cells.begin(), cells.end(), column,
                                        [](int c, const OdsCell& cell) { return c < cell.column; });
    if (after == cells.begin())
        return nullptr;
    const OdsCell& cell = *(after - 1);
    return column < cell.column + cell.count ? &cell : nullptr;
}

// One wanted column is enough to keep the whole run. Columns past the end of the filter count as
// not wanted, so a run of 1000 from column 2 against a filter of 5 entries looks at columns 2 to 4
// only.
bool OdsContentParser::keeps(int column, int count) const
{
    if (m_wanted == nullptr)
        return true;
    const int end = std::min<int>(column + count, int(m_wanted->size()));
    for (int c = column; c < end; ++c) {
        if ((*m_wanted)[std::size_t(c)])
            return true;
    }
    return false;
}

std::size_t OdsContentParser::onShortcut(void* data, char* begin, const char* end)
{
    return static_cast<OdsContentParser*>(data)->takeCell(begin, end);
}

namespace {

// The bytes the shortcut takes in an attribute value: what needs no decoding or normalising and
// cannot end the value.
bool PlainValueByte(char c)
{
    // Bytes from 0x80 on are refused whether char is signed (they are negative) or not (they are
    // above 0x7F).
    return c >= 0x20 && c < 0x7F && c != '<' && c != '&' && c != '"';
}

// Checks the plain text of a paragraph at `p` up to the next '<': ASCII without '&' and ']',
// white space, and well-formed UTF-8 of characters XML allows. Returns where it stopped
// (at '<'), or nullptr for anything else.
const char* PlainText(const char* p, const char* end)
{
    // ']' is refused because "]]>" may not stand in XML text, and '&' because a reference needs
    // decoding. A carriage return may pass as it is, since appendText() treats it like any other
    // white space.
    while (p < end && *p != '<') {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            const std::size_t n = XmlCharUtf8Length(std::string_view(p, std::size_t(end - p)));
            if (n == 0)
                return nullptr;
            p += n;
        } else if ((c >= 0x20 && c != '&' && c != ']' && c != 0x7F) || c == '\t' || c == '\n' || c == '\r') {
            ++p;
        } else {
            return nullptr;
        }
    }
    return p < end ? p : nullptr;
}

bool StartsWith(const char* p, const char* end, std::string_view s)
{
    return std::size_t(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

} // namespace

// Matches the whole cell first and writes nothing to the buffer until it has; a return of 0
// therefore leaves the bytes and the parser's state untouched for the ordinary way. Only a cell
// directly in an open row of the chosen table qualifies, and two free levels are asked for because
// a cell with a paragraph nests two elements.
std::size_t OdsContentParser::takeCell(char* begin, const char* end)
{
    static constexpr std::string_view Open = "<table:table-cell";
    static constexpr std::string_view Close = "</table:table-cell>";
    static constexpr std::string_view ParagraphOpen = "<text:p>";
    static constexpr std::string_view ParagraphClose = "</text:p>";
    if (m_rowLevel < 0 || m_level != m_rowLevel || m_skipFrom >= 0 || m_cellLevel >= 0 || !hasRoom(2) ||
        !StartsWith(begin, end, Open))
        return 0;
    char* p = begin + Open.size();
    // Attributes, one space before each, double quotes, plain values; at most eight, each once.
    constexpr int MaxAttributes = 8;
    // Name and value pointers alternate and a nullptr ends them, the layout in which Expat hands
    // attributes to a start handler, so startCell() can read either. The extra place is for that
    // nullptr.
    const char* attributes[2 * MaxAttributes + 1];
    char* ends[2 * MaxAttributes];
    std::size_t nameLengths[MaxAttributes];
    int count = 0;
    while (p < end && *p == ' ') {
        ++p;
        if (count == MaxAttributes || p == end || !IsXmlNameStart(*p))
            return 0;
        char* name = p;
        while (p < end && IsXmlNameChar(*p))
            ++p;
        if (end - p < 2 || p[0] != '=' || p[1] != '"')
            return 0;
        const std::size_t length = std::size_t(p - name);
        // An attribute given twice is not well-formed XML, so such a cell is not taken here.
        for (int i = 0; i < count; ++i) {
            if (nameLengths[i] == length && std::memcmp(attributes[2 * i], name, length) == 0)
                return 0;
        }
        // Remembers the '=' after the name, and further down the closing quote of the value: the
        // two bytes that become terminators once the cell is taken.
        ends[2 * count] = p;
        p += 2;
        char* value = p;
        while (p < end && PlainValueByte(*p))
            ++p;
        if (p == end || *p != '"')
            return 0;
        ends[2 * count + 1] = p++;
        attributes[2 * count] = name;
        attributes[2 * count + 1] = value;
        nameLengths[count++] = length;
    }
    if (p == end)
        return 0;
    // Stays nullptr for a cell without a paragraph; an empty paragraph gives a pointer with length
    // 0.
    const char* text = nullptr;
    const char* textEnd = nullptr;
    if (StartsWith(p, end, "/>")) {
        p += 2;
    } else if (*p == '>') {
        ++p;
        if (StartsWith(p, end, ParagraphOpen)) {
            text = p + ParagraphOpen.size();
            textEnd = PlainText(text, end);
            if (textEnd == nullptr || !StartsWith(textEnd, end, ParagraphClose))
                return 0;
            p = const_cast<char*>(textEnd) + ParagraphClose.size();
        }
        if (!StartsWith(p, end, Close))
            return 0;
        p += Close.size();
    } else {
        return 0;
    }

    // Taken: names and values are ended in place, and the cell goes as the handlers would take it.
    for (int i = 0; i < 2 * count; ++i)
        *ends[i] = '\0';
    attributes[2 * count] = nullptr;
    ++m_shortcutCells;
    // startCell() stores m_level as the cell's level or as the skip level, so it is raised first,
    // as onStart() would do.
    ++m_level;
    startCell(attributes, false);
    // startCell() marks an unwanted cell by starting a skip. No end tag will arrive to finish it,
    // as the cell has already been stepped over, so it is cleared here; otherwise the elements
    // that follow would be skipped too.
    if (m_skipFrom >= 0) {
        m_skipFrom = -1; // not wanted
    } else {
        // The same start values that startElement() gives a cell's first paragraph.
        // m_paragraphLevel can stay -1 because the text goes straight to appendText().
        if (text != nullptr) {
            m_paragraphs = 1;
            m_space = true;
            appendText(text, std::size_t(textEnd - text));
        }
        endCell();
    }
    --m_level;
    return std::size_t(p - begin);
}

void XMLCALL OdsContentParser::onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* self = static_cast<OdsContentParser*>(data);
    if (!self->enter()) {
        if (self->m_quick)
            self->m_quickStop = true;
        return;
    }
    // Skipped elements are counted as well, so that onEnd() can recognise the end of the one that
    // started the skip.
    ++self->m_level;
    if (self->m_skipFrom < 0)
        self->startElement(name, attributes);
}

void XMLCALL OdsContentParser::onEnd(void* data, const XML_Char* name)
{
    auto* self = static_cast<OdsContentParser*>(data);
    self->leave();
    // The end tag of the skipped element itself ends the skip and goes on to endElement(). That
    // does no harm, because its level is deeper than any row, cell or paragraph still open. The
    // level is lowered last, so endElement() sees the same number that startElement() saw.
    if (self->m_skipFrom >= 0) {
        if (self->m_level == self->m_skipFrom)
            self->m_skipFrom = -1;
        else {
            --self->m_level;
            return;
        }
    }
    self->endElement(name);
    --self->m_level;
}

void OdsContentParser::startElement(const XML_Char* name, const XML_Char** attributes)
{
    const std::string_view local = Local(name);
    if (m_paragraphLevel >= 0) {
        // Inside a paragraph of a cell: its text, spans, links and fields count; notes and
        // comments anchored in it do not.
        if (local == "s") {
            // The spaces go in all together or, if they would exceed the limit, not at all. They
            // are real content, so clearing m_space lets a white space right after them count
            // again.
            const long long count = CountAttribute(Attribute(attributes, "c"), MaxSpaces);
            if (m_text.size() + std::size_t(count) <= MaxCellBytes)
                m_text.append(std::size_t(count), ' ');
            m_space = false;
        } else if (local == "tab") {
            m_text.push_back('\t');
            m_space = false;
        } else if (local == "line-break") {
            m_text.push_back('\n');
            m_space = false;
        } else if (local == "note" || local == "annotation" || local == "frame" || local == "ruby-text") {
            // Skips the element with all it holds. Others, such as spans and links, need no
            // action: the paragraph stays open and their text is appended by onText().
            m_skipFrom = m_level;
        }
        return;
    }
    if (m_cellLevel >= 0) {
        // A cell's own paragraphs; anything else in it (a comment, a drawing) is left out.
        if (m_level == m_cellLevel + 1 && (local == "p" || local == "h")) {
            m_paragraphLevel = m_level;
            // The first paragraph adds nothing, each later one a line break before its text:
            // paragraphs "a" and "b" give "a\nb".
            if (m_paragraphs++ > 0)
                m_text.push_back('\n');
            m_space = true; // white space at the start of a paragraph does not count
        } else {
            m_skipFrom = m_level;
        }
        return;
    }
    if (m_rowLevel >= 0) {
        // Only direct children of the row are its cells; whatever else appears is skipped with its
        // content.
        if (local == "table-cell" && m_level == m_rowLevel + 1)
            startCell(attributes, false);
        else if (local == "covered-table-cell" && m_level == m_rowLevel + 1)
            startCell(attributes, true);
        else
            m_skipFrom = m_level;
        return;
    }
    if (m_tableLevel >= 0) {
        // Elements not named here are passed through, so rows inside groups or header sections are
        // found at any depth. A table nested in this one is skipped, or its rows would mix with
        // these.
        if (local == "table-row")
            startRow(attributes);
        else if (local == "table" || local == "shapes" || local == "named-expressions")
            m_skipFrom = m_level;
        return;
    }
    if (local == "table") {
        startTable(attributes);
    } else if (local == "style") {
        // The name is held until the style's end tag, so that a table-properties element inside it
        // can be tied to it. startTable() can look up only those hidden styles that were read
        // before the table.
        const char* family = Attribute(attributes, "family");
        const char* styleName = Attribute(attributes, "name");
        if (family != nullptr && std::string_view(family) == "table" && styleName != nullptr)
            m_styleName = styleName;
    } else if (local == "table-properties" && !m_styleName.empty()) {
        const char* display = Attribute(attributes, "display");
        if (display != nullptr && std::string_view(display) == "false")
            m_hiddenStyles.insert(m_styleName);
    }
}

void OdsContentParser::endElement(const XML_Char* name)
{
    // Tests the levels from the innermost outwards, as startElement() does; the end of a span
    // inside the paragraph has a deeper level and changes nothing.
    if (m_paragraphLevel >= 0) {
        if (m_level == m_paragraphLevel)
            m_paragraphLevel = -1;
        return;
    }
    if (m_cellLevel >= 0) {
        if (m_level == m_cellLevel)
            endCell();
        return;
    }
    if (m_rowLevel >= 0) {
        if (m_level != m_rowLevel)
            return;
        m_rowLevel = -1;
        if (m_nextRow >= OdsMaxRows) {
            // Rows beyond the last: the sheet ends here.
            m_tableDone = true;
            stopAtRowEnd();
            return;
        }
        m_rowStart = int(m_nextRow);
        // The run is cut at the sheet's last row, but m_nextRow advances by the full repeat. A run
        // of 1048576 rows from row 1048000 yields 576 rows and moves m_nextRow to 2096576, so the
        // next row element ends the sheet.
        m_rowCount = int(std::min<long long>(m_rowRepeat, OdsMaxRows - m_nextRow));
        m_nextRow += m_rowRepeat;
        stopAtRowEnd();
        return;
    }
    // Rows may lie in groups, so only the end tag at the table's own level counts. What is left
    // behind is an empty run after the last row, without the cells of the row before.
    if (m_tableLevel >= 0 && m_level == m_tableLevel) {
        m_tableLevel = -1;
        m_tableDone = true;
        m_rowStart = int(std::min<long long>(m_nextRow, OdsMaxRows));
        m_rowCount = 0;
        m_cells.clear();
        stopAtRowEnd();
        return;
    }
    const std::string_view local = Local(name);
    if (local == "style")
        m_styleName.clear();
}

void OdsContentParser::startTable(const XML_Char** attributes)
{
    // Counts tables outside the chosen one, hidden or not. Tables nested in another are skipped
    // before they get here and have no index.
    const int index = m_tables++;
    const char* tableName = Attribute(attributes, "name");
    const char* style = Attribute(attributes, "style-name");
    const bool hidden = style != nullptr && m_hiddenStyles.count(style) > 0;
    bool take = false;
    // By name or visibility the first match wins, so a second table of the same name is passed
    // over. A hidden table can still be chosen by its name or index.
    switch (m_choice.by) {
    case OdsTableChoice::By::Name:
        take = m_chosenIndex < 0 && tableName != nullptr && m_choice.name == tableName;
        break;
    case OdsTableChoice::By::FirstVisible:
        take = m_chosenIndex < 0 && !hidden;
        break;
    case OdsTableChoice::By::Index:
        take = index == m_choice.index;
        break;
    }
    if (!take) {
        // A table that is not read: its content goes by unseen.
        m_skipFrom = m_level;
        return;
    }
    m_chosenIndex = index;
    m_chosenName = tableName ? QString::fromUtf8(tableName) : QString();
    m_tableLevel = m_level;
    m_nextRow = 0;
}

void OdsContentParser::startRow(const XML_Char** attributes)
{
    m_rowLevel = m_level;
    m_rowRepeat = int(CountAttribute(Attribute(attributes, "number-rows-repeated"), OdsMaxRows));
    m_column = 0;
    // The vector may be one that came in through swapCells() with old cells in it; clearing it
    // here is what makes that reuse possible.
    m_cells.clear();
}

void OdsContentParser::startCell(const XML_Char** attributes, bool covered)
{
    const int column = m_column;
    m_cellRepeat = int(CountAttribute(Attribute(attributes, "number-columns-repeated"), OdsMaxColumns));
    // Advances for covered and unwanted cells too, so that the cells after them keep their
    // columns. At column 16380 a repeat of 1000 stops at 16384, and the run's length is later
    // corrected to 4.
    m_column = int(std::min<long long>(static_cast<long long>(column) + m_cellRepeat, OdsMaxColumns));
    m_keepCell = !covered && column < OdsMaxColumns && keeps(column, m_column - column);
    if (!m_keepCell) {
        // A cell hidden under a merged one, or one that is not wanted: its content is left out.
        m_skipFrom = m_level;
        return;
    }
    m_cellLevel = m_level;
    m_cellRepeat = m_column - column;
    m_paragraphs = 0;
    m_error = false;
    m_space = false;
    m_type = ValueType::None;
    m_hasValue = m_hasStringValue = false;
    m_value.clear();
    m_stringValue.clear();
    m_text.clear();
    // Attributes may come in any order, so the possible values are only noted here and one is
    // picked when the type is known.
    const char* date = nullptr;
    const char* time = nullptr;
    const char* boolean = nullptr;
    const char* value = nullptr;
    for (; attributes[0] != nullptr; attributes += 2) {
        const char* attribute = attributes[0];
        const std::string_view local = Local(attribute);
        if (local == "value-type") {
            const std::string_view type(attributes[1]);
            // An error marks the cell without touching the type, so it wins in endCell() whichever
            // other type is given before or after it.
            if (type == "error") {
                m_error = true;
                continue;
            }
            // office:value-type; another namespace's (calcext) only where office's is missing.
            if (m_type != ValueType::None &&
                std::string_view(attribute, std::size_t(local.data() - attribute)) !=
                    std::string_view("office:"))
                continue;
            if (type == "float" || type == "percentage" || type == "currency")
                m_type = ValueType::Float;
            else if (type == "date")
                m_type = ValueType::Date;
            else if (type == "time")
                m_type = ValueType::Time;
            else if (type == "boolean")
                m_type = ValueType::Boolean;
            else if (type == "string")
                m_type = ValueType::String;
            else
                m_type = ValueType::Other;
        } else if (local == "value") {
            value = attributes[1];
        } else if (local == "date-value") {
            date = attributes[1];
        } else if (local == "time-value") {
            time = attributes[1];
        } else if (local == "boolean-value") {
            boolean = attributes[1];
        } else if (local == "string-value") {
            m_stringValue = attributes[1];
            m_hasStringValue = true;
        }
    }
    const char* chosen = m_type == ValueType::Float     ? value
                         : m_type == ValueType::Date    ? date
                         : m_type == ValueType::Time    ? time
                         : m_type == ValueType::Boolean ? boolean
                                                        : nullptr;
    // The value is copied because the attribute strings belong to the caller's buffer. A type
    // without its value attribute leaves m_hasValue false, and the cell then shows the text of its
    // paragraphs.
    if (chosen != nullptr) {
        m_value = chosen;
        m_hasValue = true;
    }
}

void OdsContentParser::endCell()
{
    m_cellLevel = -1;
    OdsCell cell;
    // m_column already points past the run, so the start is found by going back its cut length, as
    // in 16384 - 4 = 16380.
    cell.column = m_column - m_cellRepeat;
    cell.count = m_cellRepeat;
    // A value that cannot be formatted spoils its own cell only: the cause is stored with it and
    // the row is read on.
    try {
        if (m_error) {
            // An error value, as a workbook's error cell: no text.
        } else if (m_hasValue && m_type == ValueType::Float) {
            SheetCell number;
            number.kind = CellKind::Number;
            number.value = m_value;
            cell.text = CellText(number, CellContext());
        } else if (m_hasValue && m_type == ValueType::Date) {
            SheetCell date;
            date.kind = CellKind::Date;
            date.value = m_value;
            cell.text = CellText(date, CellContext());
        } else if (m_hasValue && m_type == ValueType::Time) {
            const std::optional<double> seconds = DurationSeconds(m_value);
            if (!seconds)
                throw XlsxFailure(u"enthält keine gültige Zeitdauer"_s);
            // Turns the duration into a fraction of a day: PT18H30M is 66600 seconds, or about
            // 0.7708. If that cannot be formatted as a date or time, the number itself is shown.
            const double serial = *seconds / 86400.0;
            const std::optional<QString> text = FormatSerialDate(serial, false);
            cell.text = text ? *text : FormatGeneral(static_cast<long double>(serial));
        } else if (m_hasValue && m_type == ValueType::Boolean) {
            const std::string_view value = Trimmed(m_value);
            // Anything but "false", "0" or blank counts as true.
            cell.text = value.empty() ? QString() : value == "false" || value == "0" ? u"False"_s : u"True"_s;
        } else if (m_hasStringValue && m_type == ValueType::String) {
            cell.text = QString::fromUtf8(m_stringValue.data(), qsizetype(m_stringValue.size()));
        } else {
            // A string, or a value the cell does not store: the text its paragraphs show.
            cell.text = QString::fromUtf8(m_text.data(), qsizetype(m_text.size()));
        }
    } catch (const XlsxFailure& e) {
        cell.failure = e.message();
    }
    // Empty cells are not stored, so the list has gaps in its columns and FindOdsCell() returns
    // nullptr for them.
    if (!cell.text.isEmpty() || !cell.failure.isEmpty())
        m_cells.push_back(std::move(cell));
}

void XMLCALL OdsContentParser::onText(void* data, const XML_Char* text, int length)
{
    auto* self = static_cast<OdsContentParser*>(data);
    if (self->m_paragraphLevel >= 0 && self->m_skipFrom < 0)
        self->appendText(text, std::size_t(length));
}

// m_space lives on between calls, so white space split over two pieces of text, or over a span's
// edge, still becomes one space. At a paragraph's start "  a \n b " becomes "a b ": the leading
// spaces go, the inner run shrinks to one, and the one at the end stays.
void OdsContentParser::appendText(const char* text, std::size_t length)
{
    // White space in a paragraph: a run of it is one space, and none at the paragraph's start;
    // <text:s/>, <text:tab/> and <text:line-break/> stand for the white space that counts.
    if (m_text.size() + length > MaxCellBytes)
        length = m_text.size() < MaxCellBytes ? MaxCellBytes - m_text.size() : 0;
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        // A run without white space goes in at once.
        const char* word = p;
        while (p < end && !IsSpace(*p))
            ++p;
        if (p != word) {
            m_text.append(word, std::size_t(p - word));
            m_space = false;
        }
        for (; p < end && IsSpace(*p); ++p) {
            if (!m_space) {
                m_text.push_back(' ');
                m_space = true;
            }
        }
    }
}

// Uses the default choice and sets no column filter, so all columns of the first visible table are
// reported. A run of repeated rows is reported once, with its length in `rows`.
void ParseOdsContentXml(std::string_view bytes,
                        const std::function<void(int row, int rows, const OdsCell& cell)>& onCell, bool quick)
{
    OdsContentParser parser(u"content.xml"_s, XlsxLimits().maxDepth);
    parser.setQuick(quick);
    parser.start(ReadFromMemory(bytes), OdsTableChoice());
    while (parser.nextRow()) {
        for (const OdsCell& cell : parser.cells())
            onCell(parser.row(), parser.rowCount(), cell);
    }
}

} // namespace zz

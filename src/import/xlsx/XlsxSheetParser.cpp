/*
 * Turns worksheet XML into rows of cells, one row at a time, without holding the sheet. The
 * element handlers follow the nesting of sheetData, row and cell, and stop the reading at each
 * row's end so the caller can look at the cells. A shortcut recognises the common plain form of a
 * cell directly in the read buffer and feeds it to the same startCell() as the handlers, so both
 * ways must leave the same state behind. Cells lie in a list reused from row to row, with a
 * column-to-index table beside it; start() must come before the first row is asked for.
 */
#include "import/xlsx/XlsxSheetParser.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The local part of a name of a part parsed without namespaces ("x:row" -> "row").
std::string_view Local(const char* name)
{
    // One pass for the usual short name without a prefix (strchr and strlen showed).
    const char* p = name;
    // Stops at the first colon or at the end, whichever comes first, so the length is known
    // without a second scan.
    for (; *p != '\0'; ++p) {
        if (*p == ':')
            return std::string_view(p + 1);
    }
    return std::string_view(name, std::size_t(p - name));
}

// Reads decimal digits at `p` into `number` while it is at most `bound`: one digit more is
// read, so a caller sees a number beyond the bound, and no more. Returns where reading stopped.
inline const char* ReadDigits(const char* p, long long bound, long long& number)
{
    // Testing the bound before each digit keeps `number` at or below bound * 10 + 9, so digits
    // without end cannot overflow it. With a bound of 99, "12345" stops at 123, with '4' as the
    // next character.
    for (; *p >= '0' && *p <= '9' && number <= bound; ++p)
        number = number * 10 + (*p - '0');
    return p;
}

// The bytes the shortcut takes in an attribute value and in a cell's value: what needs no
// decoding and cannot end or break the markup there.
struct ShortcutTable {
    bool attribute[256] = {};
    bool value[256] = {};
    constexpr ShortcutTable()
    {
        for (int c = '0'; c <= '9'; ++c)
            attribute[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c)
            attribute[c] = attribute[c + 32] = true;
        // A ']' is left out because "]]>" is not allowed in text. Line ends and bytes beyond ASCII
        // are left out too, since they need normalising or checking.
        for (int c = 0x20; c < 0x7F; ++c)
            value[c] = c != '&' && c != '<' && c != ']';
    }
};
constexpr ShortcutTable kShortcut;

// The reference comes from the workbook and may be of any length, so an error message quotes 40
// characters at most.
QString CellRef(const char* ref)
{
    return QString::fromUtf8(ref).left(40);
}

} // namespace

SheetParser::SheetParser(QString partName, int maxDepth)
    : QuickExpatParser(
          std::move(partName), maxDepth,
          {this, &SheetParser::onStart, &SheetParser::onEnd, &SheetParser::onText, &SheetParser::onShortcut}),
      m_slot(XlsxMaxColumns, -1)
{
}

void SheetParser::start(ChunkReader read)
{
    startReading(std::move(read));
    // The slots are released while m_count still tells which cells were in use; setting it to 0
    // first would leave old columns pointing at stale cells.
    for (std::size_t i = 0; i < m_count; ++i)
        m_slot[std::size_t(m_cells[i].column)] = -1;
    m_count = 0;
    m_current = nullptr;
    m_row = -1;
    m_previousRow = -1;
    m_column = -1;
    m_phonetic = 0;
    m_rowFromCell = m_inSheetData = m_inRow = m_inInline = m_collect = false;
}

// The pointer leads into storage that the next row overwrites.
const SheetCell* SheetParser::cell(int column) const
{
    if (column < 0 || column >= XlsxMaxColumns)
        return nullptr;
    const int slot = m_slot[std::size_t(column)];
    return slot < 0 ? nullptr : &m_cells[std::size_t(slot)];
}

// Takes a 0-based index. Gaps between rows are fine, but an index must be above that of the last
// finished row; m_previousRow is -1 before the first, so 0 is accepted there.
bool SheetParser::setRow(long long index)
{
    if (index >= XlsxMaxRows) {
        fail(u"hat mehr als %1 Zeilen"_s.arg(XlsxMaxRows));
        return false;
    }
    if (index <= m_previousRow) {
        fail(u"führt Zeile %1 nach Zeile %2 auf (Zeilen nicht aufsteigend)"_s.arg(index + 1).arg(
            m_previousRow + 1));
        return false;
    }
    m_row = int(index);
    return true;
}

void SheetParser::startRow(const XML_Char** attributes)
{
    // Only the columns used by the last row are reset, which is far cheaper than clearing the
    // whole table for each row.
    for (std::size_t i = 0; i < m_count; ++i)
        m_slot[std::size_t(m_cells[i].column)] = -1;
    m_count = 0;
    m_column = -1;
    m_inRow = true;
    const char* ref = nullptr;
    for (; attributes[0] != nullptr; attributes += 2) {
        if (Local(attributes[0]) == "r")
            ref = attributes[1];
    }
    m_rowFromCell = ref == nullptr;
    if (ref == nullptr) {
        // A provisional number, one after the last row; the first cell's reference may still
        // replace it in startCell().
        setRow(static_cast<long long>(m_previousRow) + 1);
        return;
    }
    long long number = 0;
    const char* p = ReadDigits(ref, XlsxMaxRows, number);
    // Characters left over count as an error only while the number is within the bound. Beyond it
    // ReadDigits() stopped early, and setRow() then reports the more fitting "too many rows".
    if (p == ref || number < 1 || (*p != '\0' && number <= XlsxMaxRows)) {
        fail(u"hat eine ungültige Zeilennummer \"%1\""_s.arg(CellRef(ref)));
        return;
    }
    setRow(number - 1);
}

void SheetParser::startCell(const XML_Char** attributes)
{
    const char* ref = nullptr;
    const char* type = nullptr;
    const char* style = nullptr;
    for (; attributes[0] != nullptr; attributes += 2) {
        const std::string_view name = Local(attributes[0]);
        if (name.size() != 1)
            continue;
        if (name[0] == 'r')
            ref = attributes[1];
        else if (name[0] == 't')
            type = attributes[1];
        else if (name[0] == 's')
            style = attributes[1];
    }
    startCell(ref, type, style);
}

void SheetParser::startCell(const char* ref, const char* type, const char* style)
{
    int column = m_column + 1;
    if (ref != nullptr) {
        long long letters = 0;
        const char* p = ref;
        // Letters are digits in base 26 with A as 1, and the mask gives upper and lower case the
        // same value: "AB" is 1 * 26 + 2 = 28, hence column 27.
        for (; ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) && letters <= XlsxMaxColumns; ++p)
            letters = letters * 26 + ((*p & 0x1F));
        long long number = 0;
        const char* digits = p;
        p = ReadDigits(digits, XlsxMaxRows, number);
        // Tested first because the loop above stops early on too many letters, and the rest would
        // otherwise look like an invalid reference.
        if (letters > XlsxMaxColumns) {
            fail(u"hat die Zelle \"%1\" jenseits der letzten Spalte XFD"_s.arg(CellRef(ref)));
            return;
        }
        if (letters == 0 || (*p != '\0' && number <= XlsxMaxRows) || (p != digits && number < 1)) {
            fail(u"hat einen ungültigen Zellbezug \"%1\""_s.arg(CellRef(ref)));
            return;
        }
        column = int(letters - 1);
        if (p != digits && m_rowFromCell) {
            // A row without r takes its number from its first cell.
            m_rowFromCell = false;
            // After row 4, a row without r starts out as index 4; a first cell "B9" moves it to
            // index 8.
            if (number - 1 != m_row && !setRow(number - 1))
                return;
        }
    } else if (column >= XlsxMaxColumns) {
        fail(u"hat eine Zelle jenseits der letzten Spalte XFD"_s);
        return;
    }
    // From here on the row number is settled, even if this cell had no reference.
    m_rowFromCell = false;
    m_column = column;

    // m_column has already moved on, so a following cell without a reference still lands in the
    // right column. With no current cell, the value of the skipped one is not collected.
    if (m_wanted && (std::size_t(column) >= m_wanted->size() || !(*m_wanted)[std::size_t(column)])) {
        m_current = nullptr;
        return;
    }
    int& slot = m_slot[std::size_t(column)];
    // A column listed twice in a row reuses its slot, so the later cell replaces the earlier one.
    // Entries left from former rows are used again before the list grows, which also spares new
    // allocations for their texts.
    if (slot < 0) {
        if (m_count == m_cells.size())
            m_cells.emplace_back();
        slot = int(m_count++);
    }
    SheetCell& cell = m_cells[std::size_t(slot)];
    cell.column = column;
    cell.value.clear();
    cell.style = 0;
    if (style != nullptr) {
        long long value = 0;
        // The bound keeps the result within an int. A style without leading digits counts as 0.
        ReadDigits(style, 9'999'999, value);
        cell.style = int(value);
    }
    // Stays in force for a missing type and for one not listed below.
    cell.kind = CellKind::Number;
    if (type != nullptr) {
        const std::string_view t(type);
        if (t == "s")
            cell.kind = CellKind::SharedString;
        else if (t == "str")
            cell.kind = CellKind::FormulaString;
        else if (t == "inlineStr")
            cell.kind = CellKind::InlineString;
        else if (t == "b")
            cell.kind = CellKind::Boolean;
        else if (t == "e")
            cell.kind = CellKind::Error;
        else if (t == "d")
            cell.kind = CellKind::Date;
    }
    m_current = &cell;
}

std::size_t SheetParser::onShortcut(void* data, char* begin, const char* end)
{
    return static_cast<SheetParser*>(data)->takeCell(begin, end);
}

// Returns the number of bytes taken, or 0 to leave the cell to the handlers. Nothing is changed
// until the whole cell has matched, so a refusal leaves buffer and state as they were. For <c
// r="B2" s="3"><v>42</v></c> the values are "B2" and "3", the text is "42" and the result is 29.
std::size_t SheetParser::takeCell(char* begin, const char* end)
{
    // Only a cell of a row, with room for it and its value below the depth bound; anything
    // else, or anything cut off by the end of what is read so far, goes the usual way.
    if (!m_inRow || !hasRoom(2) || end - begin < 16 || begin[1] != 'c' || begin[2] != ' ')
        return 0;
    char* p = begin + 2;
    char* values[3] = {}; // r, s, t
    char* closes[3] = {};
    int count = 0;
    // Attributes r, s and t, each once, one space before each, double quotes, letters and
    // digits in the value.
    while (*p == ' ') {
        ++p;
        if (end - p < 4 || p[1] != '=' || p[2] != '"')
            return 0;
        const int which = p[0] == 'r' ? 0 : p[0] == 's' ? 1 : p[0] == 't' ? 2 : -1;
        if (which < 0 || values[which] != nullptr)
            return 0;
        p += 3;
        values[which] = p;
        while (p < end && kShortcut.attribute[static_cast<unsigned char>(*p)])
            ++p;
        if (p == end || *p != '"')
            return 0;
        // Kept in order of appearance, while `values` is ordered by kind; each kind is accepted
        // once, so three places are enough.
        closes[count++] = p++;
        if (p == end)
            return 0;
    }
    if (end - p < 4 || std::memcmp(p, "><v>", 4) != 0)
        return 0;
    p += 4;
    const char* text = p;
    while (p < end && kShortcut.value[static_cast<unsigned char>(*p)])
        ++p;
    // The scan above ends at the first byte outside the table, so a value such as "a&amp;b" fails
    // here and is decoded the usual way.
    if (end - p < 8 || std::memcmp(p, "</v></c>", 8) != 0)
        return 0;
    const std::size_t textLength = std::size_t(p - text);
    p += 8;

    // Taken: the values are ended in place, and the cell goes as the handlers would take it.
    for (int i = 0; i < count; ++i)
        *closes[i] = '\0';
    ++m_shortcutCells;
    // The order differs from that of `values`: reference, type, style. An attribute not given is a
    // null pointer, as in the other overload.
    startCell(values[0], values[2], values[1]);
    if (failed()) {
        m_quickStop = true;
    } else if (m_current != nullptr) {
        // The v of an inline string is ignored, the same rule as in startElement().
        if (m_current->kind != CellKind::InlineString)
            m_current->value.append(text, textLength);
        m_current = nullptr;
    }
    m_collect = false;
    return std::size_t(p - begin);
}

void XMLCALL SheetParser::onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* self = static_cast<SheetParser*>(data);
    self->startElement(name, attributes);
    // The quick reader stops at a failure as expat does.
    if (self->m_quick && self->failed())
        self->m_quickStop = true;
}

void SheetParser::startElement(const XML_Char* name, const XML_Char** attributes)
{
    SheetParser* self = this;
    if (!self->enter())
        return;
    const std::string_view local = Local(name);
    // The length of the name narrows the choice first, so a tag costs hardly more than one
    // comparison.
    switch (local.size()) {
    case 1:
        if (local[0] == 'c') {
            if (self->m_inRow)
                self->startCell(attributes);
        } else if (local[0] == 'v') {
            self->m_collect = self->m_current != nullptr && self->m_current->kind != CellKind::InlineString;
        } else if (local[0] == 't') {
            // Only a t inside an is element counts, and not one within a phonetic run; several
            // such texts in a cell are joined.
            self->m_collect = self->m_current != nullptr && self->m_inInline && self->m_phonetic == 0;
        }
        break;
    case 2:
        if (local == "is")
            self->m_inInline = true;
        break;
    case 3:
        if (local == "row") {
            if (self->m_inSheetData)
                self->startRow(attributes);
        } else if (local == "rPh") {
            ++self->m_phonetic;
        }
        break;
    case 9:
        if (local == "sheetData")
            self->m_inSheetData = true;
        break;
    default:
        break;
    }
}

void XMLCALL SheetParser::onEnd(void* data, const XML_Char* name)
{
    auto* self = static_cast<SheetParser*>(data);
    self->leave();
    const std::string_view local = Local(name);
    switch (local.size()) {
    case 1:
        if (local[0] == 'v' || local[0] == 't')
            self->m_collect = false;
        else if (local[0] == 'c')
            self->m_current = nullptr;
        break;
    case 2:
        if (local == "is")
            self->m_inInline = false;
        break;
    case 3:
        if (local == "row" && self->m_inRow) {
            self->m_inRow = false;
            self->m_current = nullptr;
            // Set only now, because the first cell could still change the row's number. The cells
            // stay in place after the stop, so the caller can read them until the next row starts.
            self->m_previousRow = self->m_row;
            self->stopAtRowEnd();
        } else if (local == "rPh") {
            --self->m_phonetic;
        }
        break;
    case 9:
        if (local == "sheetData")
            self->m_inSheetData = false;
        break;
    default:
        break;
    }
}

void XMLCALL SheetParser::onText(void* data, const XML_Char* text, int length)
{
    auto* self = static_cast<SheetParser*>(data);
    // One value may arrive in several pieces, hence the appending; startCell() emptied it
    // beforehand.
    if (self->m_collect)
        self->m_current->value.append(text, std::size_t(length));
}

// The cell passed to `onCell` is reused for later rows, so the callback must copy what it wants to
// keep.
void ParseWorksheetXml(std::string_view bytes,
                       const std::function<void(int row, const SheetCell& cell)>& onCell, bool quick)
{
    SheetParser parser(u"xl/worksheets/sheet1.xml"_s, XlsxLimits().maxDepth);
    parser.setQuick(quick);
    parser.start(ReadFromMemory(bytes));
    while (parser.nextRow()) {
        for (const SheetCell& cell : parser)
            onCell(parser.row(), cell);
    }
}

} // namespace zz

/*
 * Reads one sheet of a BIFF5 or BIFF8 workbook stream into rows of cell texts. The constructor
 * does all the work, in a fixed order: the globals first, for code page, formats, shared strings
 * and the sheet list; then the chosen sheet from its own offset; then finishRows(), on whose order
 * the binary search in cell() depends. Texts are appended to one store, m_texts, and cells hold
 * only position and length in it. Any damage found on the way leaves the constructor as an
 * exception, so a half-read workbook never exists.
 */
#include "import/xls/XlsWorkbook.h"

#include "import/xls/BiffRecords.h"
#include "import/xlsx/XlsxCellText.h"
#include "import/xlsx/XlsxStyles.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr std::uint16_t BiffVersion8 = 0x0600;
constexpr std::uint16_t BiffVersion5 = 0x0500;
constexpr std::uint16_t GlobalsKind = 0x0005;
constexpr std::uint16_t WorksheetKind = 0x0010;
// As many columns as a workbook of today has; BIFF8 itself stops at 256.
constexpr int MaxColumns = 16384;

// Being noreturn, it lets chooseSheet() end with this call and no return value.
[[noreturn]] void Damaged(const QString& cause)
{
    throw XlsFailure(cause);
}

// The BiffU16 and BiffU32 calls take a bare pointer and cannot know where the body ends, so each
// fixed-size record is checked here before its fields are read.
void Need(const BiffRecord& record, std::size_t size)
{
    if (record.body.size() < size)
        Damaged(u"Ein Eintrag der Arbeitsmappe (Typ 0x%1 an Stelle %2) ist zu kurz."_s
                    .arg(uint(record.type), 4, 16, QChar(u'0'))
                    .arg(record.offset));
}

double Double(const char* p)
{
    // The low half comes first in the record. Copying the bits with memcpy avoids reading a double
    // through an unaligned pointer.
    std::uint64_t bits = std::uint64_t(BiffU32(p)) | std::uint64_t(BiffU32(p + 4)) << 32;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An RK number: a 30-bit integer or the upper 30 bits of a double, maybe divided by 100.
double RkValue(std::uint32_t rk)
{
    double value = 0;
    if (rk & 0x02) {
        // The signed shift drops the two flag bits and keeps the sign: 0x134B has both flags set,
        // 4939 >> 2 is 1234, and the division below gives 12.34.
        value = double(std::int32_t(rk) >> 2);
    } else {
        // The 30 bits kept are the top of the double and the rest is zero: 0x3FF00000 becomes
        // 0x3FF0000000000000, which is 1.0.
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

XlsWorkbook::XlsWorkbook(const QByteArray& stream, const XlsLimits& limits, const std::function<void()>& busy)
    : m_limits(limits), m_busy(busy)
{
    BiffRecordReader globals(stream, 0);
    BiffRecord bof;
    if (!globals.next(bof) || bof.body.size() < 4)
        Damaged(u"Der Datenstrom der Arbeitsmappe ist leer oder abgeschnitten."_s);
    // Tested before the general check of the start record, so that these older files are reported
    // as unsupported and not as damaged.
    if (bof.type == 0x0009 || bof.type == 0x0209 || bof.type == 0x0409)
        throw XlsUnsupported(u"Die Arbeitsmappe ist im Format von Excel 2 bis 4 gespeichert."_s);
    if (bof.type != biff::Bof)
        Damaged(u"Der Datenstrom der Arbeitsmappe beginnt nicht mit ihrem Anfangseintrag."_s);
    const std::uint16_t version = BiffU16(bof.body.data());
    if (version == BiffVersion8)
        m_biff8 = true;
    else if (version == BiffVersion5)
        m_biff8 = false;
    else
        throw XlsUnsupported(u"Die Arbeitsmappe hat eine unbekannte Formatversion (0x%1)."_s.arg(
            uint(version), 4, 16, QChar(u'0')));
    if (BiffU16(bof.body.data() + 2) != GlobalsKind)
        throw XlsUnsupported(u"Die Datei ist ein einzelnes Blatt ohne Arbeitsmappe."_s);
    readGlobals(globals);

    // Done only after all globals are read, so the order of Format and Xf records does not matter.
    // An id without a Format record is judged with an empty code. Each cell later needs just a
    // lookup by its XF index.
    m_xfDates.reserve(m_xfFormats.size());
    for (const int id : m_xfFormats) {
        const auto code = m_formats.find(id);
        m_xfDates.push_back(IsDateFormat(id, code != m_formats.end() ? code->second : std::string()));
    }
    const Sheet& sheet = chooseSheet();
    m_sheetName = sheet.name;
    BiffRecordReader cells(stream, sheet.offset);
    BiffRecord start;
    // The offset comes from the file, so the record found there must prove to be the start of a
    // worksheet. Reading it here is also why readSheet() begins at depth 1.
    if (!cells.next(start) || start.type != biff::Bof || start.body.size() < 4 ||
        BiffU16(start.body.data() + 2) != WorksheetKind)
        Damaged(u"Das Tabellenblatt %1 beginnt nicht an der Stelle, die die Arbeitsmappe nennt."_s.arg(
            sheet.name));
    readSheet(cells);
    finishRows();
}

void XlsWorkbook::readGlobals(BiffRecordReader& reader)
{
    BiffRecord record;
    while (true) {
        // The globals must end with their Eof record; a stream that stops earlier counts as
        // damaged.
        if (!reader.next(record))
            Damaged(u"Der Datenstrom der Arbeitsmappe ist abgeschnitten."_s);
        switch (record.type) {
        case biff::Eof:
            return;
        case biff::FilePass:
            throw XlsFailure(u"Die Arbeitsmappe ist mit einem Kennwort geschützt (verschlüsselt)."_s);
        case biff::CodePage:
            Need(record, 2);
            // Applies to the BIFF5 byte strings decoded from here on; until this record arrives
            // the default 1252 holds.
            m_codePage = BiffU16(record.body.data());
            break;
        case biff::DateMode:
            Need(record, 2);
            m_date1904 = BiffU16(record.body.data()) != 0;
            break;
        case biff::Window1:
            Need(record, 12);
            m_activeSheet = BiffU16(record.body.data() + 10);
            break;
        case biff::Format: {
            Need(record, 2);
            BiffPieces text({record.body.substr(2)});
            // BIFF8 stores a format code with a 16-bit length and BIFF5 with an 8-bit one, hence
            // the different first arguments.
            const QString code =
                m_biff8 ? text.unicodeString(true, false) : text.byteString(false, m_codePage);
            m_formats[BiffU16(record.body.data())] = Utf8(code);
            break;
        }
        case biff::Xf:
            Need(record, 4);
            // Cells name their XF by its position, so every Xf record must add an entry, in stream
            // order.
            m_xfFormats.push_back(BiffU16(record.body.data() + 2));
            break;
        case biff::Sst:
            readSharedStrings(reader, record);
            break;
        case biff::BoundSheet: {
            Need(record, 6);
            Sheet sheet;
            sheet.offset = BiffU32(record.body.data());
            sheet.state = std::uint8_t(record.body[4]) & 0x03;
            sheet.kind = std::uint8_t(record.body[5]);
            BiffPieces name({record.body.substr(6)});
            sheet.name = m_biff8 ? name.unicodeString(false, false) : name.byteString(false, m_codePage);
            // Sheets of every kind are kept, charts too, because m_activeSheet counts them all.
            m_sheets.push_back(std::move(sheet));
            break;
        }
        default:
            break;
        }
    }
}

void XlsWorkbook::readSharedStrings(BiffRecordReader& reader, const BiffRecord& first)
{
    std::vector<std::string_view> pieces{first.body};
    std::size_t bytes = first.body.size();
    BiffRecord more;
    // Peeking first leaves the record after the last Continue for readGlobals(). The pieces are
    // views, so a body must stay readable after the reader has moved on. They are not joined,
    // because BIFF8 repeats a string's flag byte where its characters run on into a Continue
    // record.
    while (reader.peekType() == biff::Continue && reader.next(more)) {
        pieces.push_back(more.body);
        bytes += more.body.size();
    }
    BiffPieces data(std::move(pieces));
    data.u32(); // the number of cells that use them
    const std::uint32_t count = data.u32();
    m_strings.clear();
    // Every string takes at least three bytes, so the count cannot make us reserve too much.
    m_strings.reserve(std::min<std::size_t>(count, bytes / 3));
    for (std::uint32_t i = 0; i < count; ++i) {
        if (data.atEnd())
            Damaged(
                u"Die Tabelle der gemeinsamen Texte nennt %1 Texte, enthält aber nur %2."_s.arg(count).arg(
                    i));
        // Empty strings are kept as well: LabelSst cells refer to entries by index, and a gap
        // would shift all later ones.
        m_strings.push_back(keep(data.unicodeString(true, true)));
    }
}

const XlsWorkbook::Sheet& XlsWorkbook::chooseSheet() const
{
    // The active index is used only if it points at a visible worksheet. It may be out of range or
    // name a chart or a hidden sheet.
    if (m_activeSheet >= 0 && std::size_t(m_activeSheet) < m_sheets.size()) {
        const Sheet& active = m_sheets[std::size_t(m_activeSheet)];
        if (active.kind == 0 && active.state == 0)
            return active;
    }
    // Without a usable active sheet the most visible worksheet wins, in stream order within each
    // state. A hidden one is taken only when no visible one exists.
    for (const int state : {0, 1, 2}) {
        for (const Sheet& sheet : m_sheets) {
            if (sheet.kind == 0 && sheet.state == state)
                return sheet;
        }
    }
    Damaged(u"Die Arbeitsmappe enthält kein Tabellenblatt."_s);
}

void XlsWorkbook::readSheet(BiffRecordReader& reader)
{
    BiffRecord record;
    int depth = 1;
    std::size_t count = 0;
    while (depth > 0) {
        if (!reader.next(record))
            Damaged(u"Das Tabellenblatt %1 ist abgeschnitten."_s.arg(m_sheetName));
        // Calls the handler once per 65536 records, so its cost does not weigh on each cell.
        if (m_busy && (++count & 0xFFFF) == 0)
            m_busy();
        if (record.type == biff::Bof) {
            ++depth; // an embedded chart, up to its end
        } else if (record.type == biff::Eof) {
            --depth;
        } else if (depth == 1) {
            // Only records of the sheet itself count; cells inside an embedded chart would
            // otherwise land in the sheet's rows.
            readCell(record, reader);
        }
    }
}

void XlsWorkbook::readCell(const BiffRecord& record, BiffRecordReader& reader)
{
    const char* p = record.body.data();
    // Cell records begin with row, column and XF index, two bytes each. The size check comes
    // before the first read, and the result is turned round to column, row.
    const auto cellAt = [&](std::size_t size) {
        Need(record, size);
        return std::pair<int, int>(BiffU16(p + 2), BiffU16(p));
    };
    switch (record.type) {
    case biff::LabelSst: {
        const auto [column, row] = cellAt(10);
        const std::uint32_t index = BiffU32(p + 6);
        if (index >= m_strings.size())
            Damaged(u"Die Zelle %1 nennt den gemeinsamen Text %2, es gibt nur %3."_s
                        .arg(CellReference(column, row))
                        .arg(index)
                        .arg(m_strings.size()));
        put(column, row, m_strings[index]);
        break;
    }
    case biff::Label:
    case biff::RString: {
        const auto [column, row] = cellAt(8);
        put(column, row, labelText(record, 6));
        break;
    }
    case biff::Number: {
        const auto [column, row] = cellAt(14);
        putNumber(column, row, Double(p + 6), BiffU16(p + 4));
        break;
    }
    case biff::Rk: {
        const auto [column, row] = cellAt(10);
        putNumber(column, row, RkValue(BiffU32(p + 6)), BiffU16(p + 4));
        break;
    }
    case biff::MulRk: {
        const auto [first, row] = cellAt(6);
        // The body holds row and first column, then six bytes per cell (XF index and RK number),
        // then the last column. With 24 bytes there are 3 cells, so a first column of 2 requires a
        // last column of 4.
        const std::size_t cells = (record.body.size() - 6) / 6;
        if (record.body.size() != 6 + 6 * cells ||
            std::size_t(BiffU16(p + record.body.size() - 2)) != std::size_t(first) + cells - 1)
            Damaged(u"Ein Eintrag mit mehreren Zahlen (an Stelle %1) passt nicht zu seiner Länge."_s.arg(
                record.offset));
        for (std::size_t i = 0; i < cells; ++i) {
            const char* rk = p + 4 + 6 * i;
            putNumber(int(first + i), row, RkValue(BiffU32(rk + 2)), BiffU16(rk));
        }
        break;
    }
    case biff::BoolErr: {
        const auto [column, row] = cellAt(8);
        // Byte 7 tells an error code from a boolean; errors store nothing, so the cell reads as
        // empty.
        if (p[7] == 0)
            put(column, row, p[6] ? u"True"_s : u"False"_s);
        break;
    }
    case biff::Formula: {
        const auto [column, row] = cellAt(20);
        const char* result = p + 6;
        // A result ending in 0xFFFF is no number: as a double those bits would be a NaN. Its first
        // byte then gives the type, and types other than text and boolean leave the cell empty.
        if (BiffU16(result + 6) != 0xFFFF) {
            putNumber(column, row, Double(result), BiffU16(p + 4));
        } else if (result[0] == 0) {
            // The text follows in a String record, so the cell is remembered, and the return skips
            // the reset at the end.
            m_stringColumn = column;
            m_stringRow = row;
            return;
        } else if (result[0] == 1) {
            put(column, row, result[2] ? u"True"_s : u"False"_s);
        }
        break;
    }
    case biff::String: {
        std::vector<std::string_view> pieces{record.body};
        BiffRecord more;
        while (reader.peekType() == biff::Continue && reader.next(more))
            pieces.push_back(more.body);
        BiffPieces data(std::move(pieces));
        const QString text = m_biff8 ? data.unicodeString(true, false) : data.byteString(true, m_codePage);
        // Without a waiting formula the text is dropped, but its Continue records have been
        // consumed all the same.
        if (m_stringRow >= 0)
            put(m_stringColumn, m_stringRow, text);
        break;
    }
    default:
        return; // blanks, rows, formats: nothing to keep, and a STRING may still follow
    }
    // Any other cell record ends the wait, so a later String cannot be put into the wrong cell.
    m_stringColumn = -1;
    m_stringRow = -1;
}

QString XlsWorkbook::labelText(const BiffRecord& record, std::size_t at) const
{
    BiffPieces data({record.body.substr(at)});
    return m_biff8 ? data.unicodeString(true, false) : data.byteString(true, m_codePage);
}

void XlsWorkbook::putNumber(int column, int row, double value, int xf)
{
    // Infinities and NaNs have no cell text and leave the cell empty.
    if (!std::isfinite(value))
        return;
    if (xf >= 0 && std::size_t(xf) < m_xfDates.size() && m_xfDates[std::size_t(xf)]) {
        // A value that gives no date falls through and is written as a plain number.
        if (auto text = FormatSerialDate(value, m_date1904)) {
            put(column, row, QStringView(*text));
            return;
        }
    }
    GeneralText buffer;
    put(column, row, FormatGeneral(static_cast<long double>(value), buffer));
}

XlsWorkbook::Span XlsWorkbook::keep(QStringView text)
{
    // Positions and lengths are 32-bit, so the store may not grow past what they can address.
    // Spans, unlike pointers, stay valid when the store reallocates.
    if (m_texts.size() + std::size_t(text.size()) > std::size_t(UINT32_MAX))
        Damaged(u"Die Texte des Tabellenblatts sind zu lang."_s);
    const Span span{std::uint32_t(m_texts.size()), std::uint32_t(text.size())};
    m_texts.append(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    return span;
}

void XlsWorkbook::put(int column, int row, Span text)
{
    // Empty texts return before the count, so the limit covers non-empty cells only. A cell
    // written twice counts twice, since duplicates are removed later.
    if (text.length == 0)
        return;
    if (column >= MaxColumns)
        Damaged(u"Die Zelle in Zeile %1, Spalte %2 liegt außerhalb des Tabellenblatts."_s.arg(row + 1).arg(
            column + 1));
    if (++m_cells > m_limits.maxCells)
        Damaged(u"Das Tabellenblatt hat mehr als %1 Zellen."_s.arg(m_limits.maxCells));
    // Rows may come in any order; skipped ones become empty rows. With 2 rows present, a cell in
    // row 5 makes 6.
    if (std::size_t(row) >= m_rows.size())
        m_rows.resize(std::size_t(row) + 1);
    m_rows[std::size_t(row)].push_back({column, text.at, text.length});
}

void XlsWorkbook::finishRows()
{
    for (std::vector<XlsCell>& cells : m_rows) {
        const auto byColumn = [](const XlsCell& a, const XlsCell& b) { return a.column < b.column; };
        // Rows already in strictly ascending column order, the usual case, are left without
        // sorting or copying.
        if (std::is_sorted(cells.begin(), cells.end(), byColumn) &&
            std::adjacent_find(cells.begin(), cells.end(), [](const XlsCell& a, const XlsCell& b) {
                return a.column == b.column;
            }) == cells.end())
            continue;
        // A cell written twice: the later record holds.
        std::stable_sort(cells.begin(), cells.end(), byColumn);
        std::vector<XlsCell> unique;
        for (const XlsCell& cell : cells) {
            // The stable sort keeps equal columns in record order, so overwriting leaves the last:
            // columns 3, 1, 3 become 1 and the second 3.
            if (!unique.empty() && unique.back().column == cell.column)
                unique.back() = cell;
            else
                unique.push_back(cell);
        }
        cells = std::move(unique);
    }
}

QStringView XlsWorkbook::cell(int column, int row) const
{
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return {};
    const std::vector<XlsCell>& cells = m_rows[std::size_t(row)];
    // Finds the first cell not left of the wanted column, which may be a later one. The comparison
    // below turns gaps, and negative columns, into an empty view.
    const auto found = std::lower_bound(cells.begin(), cells.end(), column,
                                        [](const XlsCell& cell, int wanted) { return cell.column < wanted; });
    return found != cells.end() && found->column == column ? text(*found) : QStringView();
}

} // namespace zz

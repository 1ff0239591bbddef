#pragma once

#include "import/xlsx/QuickExpatParser.h"
#include "import/xlsx/XlsxXml.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zz {

// The size of a worksheet: rows 1 to 1,048,576, columns A to XFD.
constexpr int XlsxMaxRows = 1048576;
constexpr int XlsxMaxColumns = 16384;

enum class CellKind : std::uint8_t {
    Number,
    SharedString,
    InlineString,
    FormulaString,
    Boolean,
    Error,
    Date
};

// One cell as stored: the raw text of its value (or the joined runs of an inline string,
// escapes not yet decoded), its kind and its style index.
struct SheetCell {
    int column = 0;
    int style = 0;
    CellKind kind = CellKind::Number;
    std::string value;
};

// Streams the rows of a worksheet part, one row per nextRow(), keeping only the wanted columns
// of the row just read. Memory does not grow with the number of rows.
class SheetParser : public QuickExpatParser {
public:
    SheetParser(QString partName, int maxDepth);

    // (Re)starts at the beginning of the part.
    void start(ChunkReader read);
    // Reads to the end of the next row; false at the end of the worksheet. Throws XlsxFailure.
    bool nextRow() { return readOn(); }

    // The 0-based index of the row just read.
    int row() const { return m_row; }
    // The cell of the row just read in that column, or nullptr.
    const SheetCell* cell(int column) const;
    // The cells of the row just read, in the order of the part.
    const SheetCell* begin() const { return m_cells.data(); }
    const SheetCell* end() const { return m_cells.data() + m_count; }

    // Which columns to keep (indexed by column; nullptr keeps all). Takes effect from the next row.
    void setWanted(const std::vector<char>* wanted) { m_wanted = wanted; }

private:
    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL onEnd(void* data, const XML_Char* name);
    static void XMLCALL onText(void* data, const XML_Char* text, int length);
    static std::size_t onShortcut(void* data, char* begin, const char* end);
    // Takes a whole cell of the usual shape, <c r=".." s=".." t=".."><v>..</v></c>, at `begin`:
    // the handlers' work for it without a call per tag. 0 leaves it to the quick reader.
    std::size_t takeCell(char* begin, const char* end);
    void startElement(const XML_Char* name, const XML_Char** attributes);
    void startRow(const XML_Char** attributes);
    void startCell(const XML_Char** attributes);
    // The cell's reference, type and style as NUL-terminated texts, or nullptr where absent.
    void startCell(const char* ref, const char* type, const char* style);
    bool setRow(long long index);

    const std::vector<char>* m_wanted = nullptr;
    std::vector<SheetCell> m_cells; // a pool: the first m_count are the row's cells
    std::vector<int> m_slot;        // column -> index into m_cells, -1 for none
    std::size_t m_count = 0;
    SheetCell* m_current = nullptr; // the cell being read, nullptr when it is not kept
    int m_row = -1;
    int m_previousRow = -1;
    int m_column = -1;
    int m_phonetic = 0;
    bool m_rowFromCell = false; // the row has no r: its first cell reference may give it
    bool m_inSheetData = false;
    bool m_inRow = false;
    bool m_inInline = false;
    bool m_collect = false;
};

// Parses a whole worksheet part held in memory, calling `onCell` for every cell (fuzzing, tests).
// Throws XlsxFailure on malformed or hostile XML.
// `quick` false reads with expat alone.
void ParseWorksheetXml(std::string_view bytes,
                       const std::function<void(int row, const SheetCell& cell)>& onCell, bool quick = true);

} // namespace zz

#pragma once

#include "import/xlsx/QuickExpatParser.h"
#include "import/xlsx/XlsxXml.h"

#include <memory>
#include <QString>
#include <set>
#include <string>
#include <vector>

namespace zz {

// The size of a sheet as the reader takes it, the same as a workbook's: rows beyond the last
// end the sheet, cells beyond the last column are left out.
constexpr int OdsMaxRows = 1048576;
constexpr int OdsMaxColumns = 16384;

// Which table of the document the parser reads.
struct OdsTableChoice {
    enum class By { Name, FirstVisible, Index };
    By by = By::FirstVisible;
    std::string name; // for Name, as UTF-8
    int index = 0;    // for Index, counting every table of the document from 0
};

// A run of equal cells of a row: `count` columns from `column` on, with one text. A cell that
// could not be read keeps the cause in `failure` and an empty text.
struct OdsCell {
    int column = 0;
    int count = 1;
    QString text;
    QString failure;
};

// The cell of a run's cells (in the order of their columns) that covers this column, or nullptr.
const OdsCell* FindOdsCell(const std::vector<OdsCell>& cells, int column);

// Streams the rows of one table of an OpenDocument spreadsheet's content part, one row (or run of
// equal rows) per nextRow(), keeping only the wanted columns. Memory does not grow with the rows:
// a million repeated rows are one step. Cells are given as a cell source gives them: numbers,
// dates, times and booleans by their stored value, formatted as the workbook reader formats
// them; text as the paragraphs show it, with its spaces, tabs and line breaks.
class OdsContentParser : public QuickExpatParser {
public:
    OdsContentParser(QString partName, int maxDepth);

    // (Re)starts at the beginning of the part.
    void start(ChunkReader read, OdsTableChoice choice);
    // Reads to the end of the next row of the chosen table; false at the end of that table, or
    // at the end of the part. Throws XlsxFailure.
    bool nextRow();

    // The first row of the run just read (0-based) and how many rows it stands for.
    int row() const { return m_rowStart; }
    int rowCount() const { return m_rowCount; }
    const std::vector<OdsCell>& cells() const { return m_cells; }
    // Hands the cells of the run just read over, taking `other` (emptied at the next row) back.
    void swapCells(std::vector<OdsCell>& other) { m_cells.swap(other); }

    // Which columns to keep (indexed by column; nullptr keeps all). Takes effect from the next row.
    void setWanted(const std::vector<char>* wanted) { m_wanted = wanted; }

    // After the part was read: whether a table was chosen, and what the document held.
    bool chosen() const { return m_chosenIndex >= 0; }
    int chosenIndex() const { return m_chosenIndex; }
    const QString& chosenName() const { return m_chosenName; }
    int tablesSeen() const { return m_tables; }

private:
    enum class ValueType { None, Float, Date, Time, Boolean, String, Other };

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL onEnd(void* data, const XML_Char* name);
    static void XMLCALL onText(void* data, const XML_Char* text, int length);
    static std::size_t onShortcut(void* data, char* begin, const char* end);
    // Takes a whole cell of the usual shape at `begin`, <table:table-cell ..> with at most one
    // <text:p> of plain text, or an empty one: the handlers' work without a call per tag. 0 leaves
    // it to the quick reader.
    std::size_t takeCell(char* begin, const char* end);
    void startElement(const XML_Char* name, const XML_Char** attributes);
    void endElement(const XML_Char* name);
    void startTable(const XML_Char** attributes);
    void startRow(const XML_Char** attributes);
    void startCell(const XML_Char** attributes, bool covered);
    void endCell();
    void appendText(const char* text, std::size_t length);
    bool keeps(int column, int count) const;

    const std::vector<char>* m_wanted = nullptr;
    OdsTableChoice m_choice;

    // The styles of the automatic styles that hide a table.
    std::set<std::string> m_hiddenStyles;
    std::string m_styleName; // the table style being read, empty outside one
    int m_level = 0;         // elements open
    int m_skipFrom = -1;     // the level of an element whose content is left out, or -1
    int m_tables = 0;
    int m_chosenIndex = -1;
    QString m_chosenName;
    int m_tableLevel = -1; // the chosen table while it is open
    bool m_tableDone = false;
    int m_rowLevel = -1;
    int m_cellLevel = -1;
    int m_paragraphLevel = -1;

    // The run of rows being read.
    long long m_nextRow = 0;
    int m_rowStart = 0;
    int m_rowCount = 0;
    int m_rowRepeat = 1;
    int m_column = 0;
    std::vector<OdsCell> m_cells;

    // The cell being read.
    bool m_keepCell = false;
    int m_cellRepeat = 1;
    int m_paragraphs = 0;
    bool m_error = false;
    bool m_space = false; // white space here is left out (after a space, at a paragraph's start)
    ValueType m_type = ValueType::None;
    std::string m_value;
    bool m_hasValue = false;
    std::string m_stringValue;
    bool m_hasStringValue = false;
    std::string m_text;
};

// Parses the rows of the first visible table of a whole content part held in memory (fuzzing,
// tests): `onCell` for every run of cells of every run of rows. Throws XlsxFailure.
void ParseOdsContentXml(std::string_view bytes,
                        const std::function<void(int row, int rows, const OdsCell& cell)>& onCell,
                        bool quick = true);

} // namespace zz

#pragma once

#include "import/xls/XlsFailure.h"

#include <cstdint>
#include <functional>
#include <map>
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string>
#include <vector>

namespace zz {

struct BiffRecord;
class BiffRecordReader;

// One cell of a row: where its text lies in the workbook's text store.
struct XlsCell {
    int column = 0;
    std::uint32_t at = 0;
    std::uint32_t length = 0;
};

// The cells of one sheet of a workbook stream (BIFF8, or BIFF5 as Excel 5 and 95 wrote it),
// read whole when it is made. The sheet is the active one when it is a visible worksheet,
// otherwise the first visible worksheet. Texts are those of the .xlsx reader for the same
// cells: numbers in the general format, dates by the cell's number format, booleans as
// "True" / "False", errors empty, formulas by their stored result.
// Throws XlsFailure (the cause only) for a damaged stream, XlsUnsupported for an older format.
class XlsWorkbook {
public:
    XlsWorkbook(const QByteArray& stream, const XlsLimits& limits, const std::function<void()>& busy = {});

    const QString& sheetName() const { return m_sheetName; }
    bool isBiff8() const { return m_biff8; }
    // The text of the cell, empty for an empty one; valid as long as the workbook.
    QStringView cell(int column, int row) const;
    int rowCount() const { return int(m_rows.size()); }
    // The non-empty cells of a row by column.
    const std::vector<XlsCell>& row(int index) const { return m_rows[std::size_t(index)]; }
    QStringView text(const XlsCell& cell) const
    {
        return QStringView(m_texts.data() + cell.at, qsizetype(cell.length));
    }

private:
    struct Sheet {
        QString name;
        std::uint32_t offset = 0;
        int state = 0; // 0 visible, 1 hidden, 2 very hidden
        int kind = 0;  // 0 worksheet
    };

    void readGlobals(BiffRecordReader& reader);
    void readSharedStrings(BiffRecordReader& reader, const BiffRecord& first);
    const Sheet& chooseSheet() const;
    void readSheet(BiffRecordReader& reader);
    void readCell(const BiffRecord& record, BiffRecordReader& reader);
    // A text kept in the text store: its place.
    struct Span {
        std::uint32_t at = 0;
        std::uint32_t length = 0;
    };
    Span keep(QStringView text);
    void put(int column, int row, QStringView text) { put(column, row, keep(text)); }
    void put(int column, int row, Span text);
    void putNumber(int column, int row, double value, int xf);
    QString labelText(const BiffRecord& record, std::size_t at) const;
    void finishRows();

    XlsLimits m_limits;
    std::function<void()> m_busy;
    bool m_biff8 = true;
    int m_codePage = 1252;
    bool m_date1904 = false;
    int m_activeSheet = 0;
    std::map<int, std::string> m_formats;
    std::vector<int> m_xfFormats;
    std::vector<bool> m_xfDates;
    // Every text of the sheet's cells and the shared strings, one after the other: no string of
    // its own per cell.
    std::u16string m_texts;
    std::vector<Span> m_strings;
    std::vector<Sheet> m_sheets;
    QString m_sheetName;
    std::vector<std::vector<XlsCell>> m_rows;
    std::uint64_t m_cells = 0;
    // The cell of the last formula with a text result, which the STRING record after it holds.
    int m_stringColumn = -1;
    int m_stringRow = -1;
};

} // namespace zz

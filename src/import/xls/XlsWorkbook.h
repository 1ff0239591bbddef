#pragma once

#include "import/xls/XlsFailure.h"

#include <cstdint>
#include <functional>
#include <map>
#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace zz {

struct BiffRecord;
class BiffRecordReader;

// One cell of a row, its text as the cell sources give it.
struct XlsCell {
    int column = 0;
    QString text;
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
    // The text of the cell, nullptr for an empty one.
    const QString* cell(int column, int row) const;
    int rowCount() const { return int(m_rows.size()); }
    // The non-empty cells of a row by column.
    const std::vector<XlsCell>& row(int index) const { return m_rows[std::size_t(index)]; }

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
    void put(int column, int row, QString text);
    QString numberText(double value, int xf) const;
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
    std::vector<QString> m_strings;
    std::vector<Sheet> m_sheets;
    QString m_sheetName;
    std::vector<std::vector<XlsCell>> m_rows;
    std::uint64_t m_cells = 0;
    // The cell of the last formula with a text result, which the STRING record after it holds.
    int m_stringColumn = -1;
    int m_stringRow = -1;
};

} // namespace zz

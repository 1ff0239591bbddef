#pragma once

#include "import/CellSource.h"
#include "import/xls/XlsFailure.h"

#include <functional>
#include <memory>
#include <QString>

namespace zz {

class XlsWorkbook;

// Our own reader of .xls workbooks (BIFF8 of Excel 97 and later, BIFF5 of Excel 5 and 95): the
// compound file is read into memory and the cells of the sheet (XlsWorkbook) are read whole
// when it opens. Failures of open() throw zz::Error naming the file and the cause;
// XlsUnsupported, also named, for a file that is no .xls of these formats.
class XlsCellSource : public CellSource {
public:
    explicit XlsCellSource(const XlsLimits& limits = XlsLimits());
    ~XlsCellSource() override;

    // True for a file name ending in .xls, in any case.
    static bool HandlesPath(const QString& path);
    // False when the file is there and is no compound file (an older binary format, a web page
    // or XML spreadsheet saved as .xls): the spreadsheet application takes it. A missing or
    // empty file is ours, so that it gets our message.
    static bool Takes(const QString& path);

    void open(const QString& path) override;
    QString readCell(int column, int row) override;
    QStringView readCellView(int column, int row) override;
    void close() override;
    void setBusyHandler(std::function<void()> handler) override { m_busy = std::move(handler); }

    // Every non-empty cell of the sheet by row and column (0-based column and row).
    void forEachCell(const std::function<void(int column, int row, const QString& text)>& visit) const;
    // The name of the sheet that is read.
    QString sheetName() const;

private:
    XlsLimits m_limits;
    std::function<void()> m_busy;
    std::unique_ptr<XlsWorkbook> m_workbook;
};

} // namespace zz

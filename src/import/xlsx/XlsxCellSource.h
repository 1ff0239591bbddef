#pragma once

#include "import/CellSource.h"
#include "import/xlsx/XlsxFailure.h"

#include <functional>
#include <memory>
#include <QString>

namespace zz {

// Our own streaming reader of .xlsx and .xlsm workbooks (transitional and strict): the active
// worksheet, row by row, keeping only the wanted columns of the current row. Reading is fastest
// in row order; an earlier row is found by reading the worksheet again from its start.
// Failures of open() throw zz::Error naming the file and the cause; damage found later while
// streaming throws WorkbookDamaged (and keeps throwing it until the source is closed).
class XlsxCellSource : public CellSource {
public:
    explicit XlsxCellSource(const XlsxLimits& limits = XlsxLimits());
    ~XlsxCellSource() override;

    void open(const QString& path) override;
    QString readCell(int column, int row) override;
    QStringView readCellView(int column, int row) override;
    // Columns are 0-based, as for readCell().
    void setWantedColumns(const std::vector<int>& columns) override;
    void close() override;
    void setBusyHandler(std::function<void()> handler) override { m_busy = std::move(handler); }

    // Every non-empty cell of the sheet in the order of the worksheet, all columns (0-based
    // column and row). Throws WorkbookDamaged like readCell().
    void forEachCell(const std::function<void(int column, int row, const QString& text)>& visit);
    // The name of the sheet that is read.
    QString sheetName() const;

private:
    struct State;
    void startEarly(State& state) const;
    void restart(bool filtered);
    void ensureRow(int row);
    [[noreturn]] void damaged(const QString& cause);
    // The cell's text: a view into the rows parsed ahead, or of `holder`, which takes it.
    QStringView cellView(int column, int row, QString& holder);

    XlsxLimits m_limits;
    std::function<void()> m_busy;
    std::unique_ptr<State> m;
};

} // namespace zz

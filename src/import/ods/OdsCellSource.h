#pragma once

#include "import/CellSource.h"
#include "import/xlsx/XlsxFailure.h"

#include <functional>
#include <memory>
#include <QString>

namespace zz {

// Our own streaming reader of OpenDocument spreadsheets (.ods): the table that was active when
// the document was saved, else the first visible one, row by row, keeping only the wanted
// columns of the current row. An earlier row is found by reading the table again from its start.
// Failures of open() throw zz::Error naming the file and the cause; damage found later while
// streaming throws WorkbookDamaged (and keeps throwing it until the source is closed).
class OdsCellSource : public CellSource {
public:
    explicit OdsCellSource(const XlsxLimits& limits = XlsxLimits());
    ~OdsCellSource() override;

    // Whether the path names an OpenDocument spreadsheet (.ods, in any case).
    static bool HandlesPath(const QString& path);

    void open(const QString& path) override;
    QString readCell(int column, int row) override;
    QStringView readCellView(int column, int row) override;
    void setWantedColumns(const std::vector<int>& columns) override;
    void close() override;

    // Every non-empty cell of the table in the order of the document, all columns (0-based
    // column and row). Throws WorkbookDamaged like readCell().
    void forEachCell(const std::function<void(int column, int row, const QString& text)>& visit);
    // The name of the table that is read.
    QString sheetName() const;

private:
    struct State;
    void restart(bool filtered);
    bool nextRow();
    // Once the parser has found the table: its name, and its place for every later restart.
    void noteChosenTable();
    void ensureRow(int row);
    [[noreturn]] void damaged(const QString& cause);
    QStringView cellView(int column, int row);

    XlsxLimits m_limits;
    std::unique_ptr<State> m;
};

} // namespace zz

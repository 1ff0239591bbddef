#pragma once

#include "support/Error.h"

#include <functional>
#include <QString>
#include <vector>

namespace zz {

// The workbook itself turned out damaged while its cells were read (a malformed, truncated or
// inconsistent part). Unlike a single unreadable cell it ends the reading: the reader passes it
// on to the run instead of taking the empty text, so that a damaged workbook never gives a
// plausible but incomplete result.
class WorkbookDamaged : public Error {
public:
    using Error::Error;
};

// A workbook opened for reading the cells of one sheet by row and column (both 0-based).
// Opening failures throw zz::Error with a message that names the file and the cause.
class CellSource {
public:
    virtual ~CellSource() = default;

    virtual void open(const QString& path) = 0;

    // The text of the cell, as the source gives it before cleaning; empty for an empty cell.
    // May throw zz::Error when the cell cannot be read (the reader then takes the empty text).
    virtual QString readCell(int column, int row) = 0;

    // The same text as a view that stays valid until the next call on this source. A source
    // that holds its cells' texts hands out views of them without making a string.
    virtual QStringView readCellView(int column, int row)
    {
        m_lastCell = readCell(column, row);
        return m_lastCell;
    }

    // A hint given after the heading row: the columns that data rows will be read from.
    // A streaming source may drop every other column; reading another column still works.
    virtual void setWantedColumns(const std::vector<int>& columns) { (void)columns; }

    // Called now and then while open() reads a large workbook, so that a window keeps repainting.
    virtual void setBusyHandler(std::function<void()> handler) { (void)handler; }

    // Safe to call more than once and on a source that never opened.
    virtual void close() = 0;

protected:
    QString m_lastCell; // what the last view of readCellView() shows, when it is not the source's own
};

} // namespace zz

#include "app/gui/LineListModel.h"

#include "zurezere/LineList.h"

#include <limits>

namespace zz {

namespace {

// A QListView counts rows in int.
constexpr qsizetype MaxRows = std::numeric_limits<int>::max();

} // namespace

LineListModel::LineListModel(const LineList& lines, QObject* parent)
    : QAbstractListModel(parent), m_lines(lines)
{
    reset();
}

int LineListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows);
}

QVariant LineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole)
        return m_lines.line(index.row());
    return QVariant();
}

void LineListModel::detach()
{
    beginResetModel();
    m_rows = 0;
    m_longest = 0;
    m_longestRow = -1;
    endResetModel();
    Q_EMIT longestLineChanged(m_longest);
}

void LineListModel::refresh()
{
    const qsizetype count = std::min(m_lines.count(), MaxRows);
    if (count < m_rows) {
        reset();
        return;
    }
    if (count == m_rows)
        return;
    const qsizetype from = m_rows;
    beginInsertRows(QModelIndex(), static_cast<int>(from), static_cast<int>(count - 1));
    m_rows = count;
    endInsertRows();
    measure(from, count);
}

void LineListModel::reset()
{
    beginResetModel();
    m_rows = std::min(m_lines.count(), MaxRows);
    m_longest = 0;
    m_longestRow = -1;
    endResetModel();
    measure(0, m_rows);
}

void LineListModel::measure(qsizetype from, qsizetype to)
{
    const qsizetype before = m_longest;
    for (qsizetype i = from; i < to; ++i) {
        // The stored UTF-8 is at least as long as the text; only a candidate is decoded.
        const qsizetype bytes = m_lines.lineBytes(i).size();
        if (bytes <= m_longest)
            continue;
        const qsizetype length = m_lines.line(i).size();
        if (length > m_longest) {
            m_longest = length;
            m_longestRow = i;
        }
    }
    if (m_longest != before)
        Q_EMIT longestLineChanged(m_longest);
}

} // namespace zz

#include "app/gui/LineListModel.h"

#include "zurezere/LineList.h"

#include <algorithm>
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
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(m_lines.line(index.row()));
    case Qt::ToolTipRole:
    case Qt::EditRole:
        return m_lines.line(index.row());
    default:
        return QVariant();
    }
}

QString LineListModel::DisplayText(const QString& line)
{
    auto breaks = [](QChar c) {
        switch (c.unicode()) {
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x0085: // next line
        case 0x2028: // line separator
        case 0x2029: // paragraph separator
            return true;
        default:
            return false;
        }
    };
    if (std::none_of(line.cbegin(), line.cend(), breaks))
        return line;
    QString shown;
    shown.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!breaks(c)) {
            shown.append(c);
            continue;
        }
        shown.append(BreakMark);
        if (c == u'\r' && i + 1 < line.size() && line.at(i + 1) == u'\n')
            ++i;
    }
    return shown;
}

void LineListModel::detach()
{
    beginResetModel();
    m_rows = 0;
    m_longest = 0;
    m_longestRow = -1;
    m_counted = 0;
    endResetModel();
    Q_EMIT longestLineChanged(m_longest);
    Q_EMIT rowsShownChanged(m_rows, m_counted);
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
    Q_EMIT rowsShownChanged(m_rows, m_counted);
}

void LineListModel::reset()
{
    beginResetModel();
    m_rows = std::min(m_lines.count(), MaxRows);
    m_longest = 0;
    m_longestRow = -1;
    m_counted = 0;
    endResetModel();
    measure(0, m_rows);
    Q_EMIT rowsShownChanged(m_rows, m_counted);
}

void LineListModel::setCountedPrefix(const QByteArray& prefix)
{
    m_prefix = prefix;
    reset();
}

void LineListModel::measure(qsizetype from, qsizetype to)
{
    const qsizetype before = m_longest;
    const QByteArrayView prefix(m_prefix);
    for (qsizetype i = from; i < to; ++i) {
        const QByteArrayView stored = m_lines.lineBytes(i);
        if (stored.startsWith(prefix))
            ++m_counted;
        // The stored UTF-8 is at least as long as the text; only a candidate is decoded.
        const qsizetype bytes = stored.size();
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

#include "app/gui/LineListModel.h"

#include "zurezere/LineList.h"
#include "zurezere/LineOrigins.h"

#include <algorithm>
#include <limits>
#include <QLocale>

using namespace Qt::StringLiterals;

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
    // The upper bound also protects lineOf(), which indexes m_shown without a check of its own.
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    const qsizetype line = lineOf(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(m_lines.line(line));
    case Qt::ToolTipRole:
    case Qt::EditRole:
        return m_lines.line(line);
    case OriginRole: {
        // Origins are looked up by line number, not by row, so they stay right when a filter hides
        // lines.
        const LineOrigins::Origin* origin = m_origins ? m_origins->find(line) : nullptr;
        if (!origin)
            return QString();
        return u"Zeile %1 · %2"_s.arg(QLocale().toString(origin->row), origin->article);
    }
    default:
        return QVariant();
    }
}

bool LineListModel::hasOrigins() const
{
    return m_origins && !m_origins->isEmpty();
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
        // CR LF counts as one break: "a\r\nb" shows one mark, while "a\n\rb" shows two.
        if (c == u'\r' && i + 1 < line.size() && line.at(i + 1) == u'\n')
            ++i;
    }
    return shown;
}

void LineListModel::detach()
{
    beginResetModel();
    m_shown.clear();
    // With m_scanned back at 0, the next refresh() takes the list from its first line.
    m_scanned = m_rows = m_longest = m_counted = 0;
    endResetModel();
    Q_EMIT longestLineChanged(m_longest);
    Q_EMIT rowsShownChanged(m_rows, m_counted);
}

void LineListModel::refresh()
{
    const qsizetype count = m_lines.count();
    // A shorter list means that the known rows no longer match it. Lines reordered at the same
    // count go unnoticed here; that needs reset().
    if (count < m_scanned) {
        reset();
        return;
    }
    if (count == m_scanned)
        return;
    const qsizetype longestBefore = m_longest;
    const qsizetype rowsBefore = m_rows;
    scan(count);
    if (m_rows > rowsBefore) {
        // The rows are counted first and announced after, as the view expects them.
        const qsizetype rows = m_rows;
        m_rows = rowsBefore;
        // The last row is inclusive: growing from 10 to 13 rows announces 10 to 12. When the
        // filter rejects all the new lines, nothing is inserted.
        beginInsertRows(QModelIndex(), static_cast<int>(rowsBefore), static_cast<int>(rows - 1));
        m_rows = rows;
        endInsertRows();
    }
    if (m_longest != longestBefore)
        Q_EMIT longestLineChanged(m_longest);
    // Sent even when no row was added, since hidden lines may have raised the prefix count.
    Q_EMIT rowsShownChanged(m_rows, m_counted);
}

void LineListModel::reset()
{
    beginResetModel();
    m_shown.clear();
    m_scanned = m_rows = m_longest = m_counted = 0;
    scan(m_lines.count());
    endResetModel();
    Q_EMIT longestLineChanged(m_longest);
    Q_EMIT rowsShownChanged(m_rows, m_counted);
}

void LineListModel::setCountedPrefix(const QByteArray& prefix)
{
    m_prefix = prefix;
    reset();
}

void LineListModel::setLineFilter(std::function<bool(QByteArrayView)> keep)
{
    m_keep = std::move(keep);
    reset();
}

void LineListModel::scan(qsizetype to)
{
    const QByteArrayView prefix(m_prefix);
    for (qsizetype i = m_scanned; i < to; ++i) {
        const QByteArrayView stored = m_lines.lineBytes(i);
        // Counted before the filter is asked, so hidden lines are included.
        if (stored.startsWith(prefix))
            ++m_counted;
        if (m_rows >= MaxRows || (m_keep && !m_keep(stored)))
            continue;
        // Without a filter the row is the line number, and m_shown stays empty.
        if (m_keep)
            m_shown.push_back(i);
        ++m_rows;
        // The stored UTF-8 is at least as long as the text; only a candidate is decoded.
        if (stored.size() > m_longest)
            m_longest = std::max(m_longest, m_lines.line(i).size());
    }
    m_scanned = to;
}

} // namespace zz

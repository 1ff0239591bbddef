#include "app/gui/LineView.h"

#include "app/gui/LineListModel.h"

#include <algorithm>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace zz {

LineView::LineView(LineListModel* model, QWidget* parent) : QListView(parent)
{
    setModel(model);
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(model, &LineListModel::longestLineChanged, this, &LineView::updateWidth);
    updateWidth(model->longestLine());
}

QString LineView::selectedText() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex& row : rows)
        lines.append(row.data().toString());
    return lines.join(u'\n');
}

void LineView::copySelection() const
{
    QApplication::clipboard()->setText(selectedText());
}

void LineView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LineView::updateWidth(qsizetype longestLine)
{
    // All lines share one size (uniform items); its width is that of the longest line, so the
    // horizontal scroll bar reaches the end of every line.
    const QFontMetrics metrics(font());
    const int width =
        static_cast<int>(std::min<qsizetype>(longestLine + 2, 1 << 16)) * metrics.averageCharWidth() * 5 / 4;
    const int height = metrics.height() + 2;
    setGridSize(QSize(std::max(width, 1), height));
}

} // namespace zz

#include "app/gui/LineView.h"

#include "app/gui/LineListModel.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <vector>

using namespace Qt::StringLiterals;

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

    // The shortcuts are the view's own (keyPressEvent); the menu only names them.
    m_copy = new QAction(u"Kopieren"_s, this);
    m_copy->setObjectName(u"Kopieren"_s);
    m_copy->setShortcut(QKeySequence::Copy);
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    m_copy->setEnabled(false);
    connect(m_copy, &QAction::triggered, this, &LineView::copySelection);
    m_selectAll = new QAction(u"Alles auswählen"_s, this);
    m_selectAll->setObjectName(u"AllesAuswaehlen"_s);
    m_selectAll->setShortcut(QKeySequence::SelectAll);
    m_selectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(m_selectAll, &QAction::triggered, this, &QAbstractItemView::selectAll);
    addAction(m_copy);
    addAction(m_selectAll);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_copy->setEnabled(selectionModel()->hasSelection()); });
}

QString LineView::selectedText() const
{
    // By ranges, not by single indexes: "Alles auswählen" on a million lines is one range.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    QStringList lines;
    int next = 0; // the first row not yet taken; ranges may overlap
    for (const auto& [top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom; ++row) {
            QString line = model()->index(row, 0).data(Qt::EditRole).toString();
            line.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
            lines.append(line);
        }
        next = std::max(next, bottom + 1);
    }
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

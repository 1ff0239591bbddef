/*
 * Shows the rows of a line model as items of one size, with copying and an optional grey column
 * for each line's origin. The item size comes from the model's longest line plus that column, and
 * the model's signals have it computed again as lines arrive. The delegate asks the view for the
 * column width at each paint, so drawing and scroll range rest on the same figure. Copying takes
 * the text of the edit role, not the drawn text with its break marks.
 */
#include "app/gui/LineView.h"

#include "app/gui/LineListModel.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <vector>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// Draws a line with the row and article it is about in a grey column in front of the text.
class OriginDelegate : public QStyledItemDelegate {
public:
    // The const_cast serves only to make the view the QObject parent, which then deletes the
    // delegate.
    OriginDelegate(const LineView& view) : QStyledItemDelegate(const_cast<LineView*>(&view)), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Zero means that the column is off or no line has an origin; the standard drawing is
        // enough then.
        const int column = m_view.originColumnWidth();
        if (column == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        // With the text taken out, the style still draws background, selection and focus. The two
        // texts are drawn by hand afterwards, as the style would start the message at the left
        // edge.
        item.text.clear();
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        const bool selected = item.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        QRect origin = item.rect;
        origin.setWidth(column);
        // Leaves 4 pixels on the left and 8 before the message: a column of 200 pixels gives the
        // origin 188.
        origin.adjust(4, 0, -8, 0);
        QRect message = item.rect;
        message.setLeft(item.rect.left() + column);
        painter->save();
        painter->setFont(item.font);
        painter->setPen(
            item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        // Cut to the column so that a long article cannot run into the message. A line without an
        // origin draws nothing here, but its message still starts at the same place.
        painter->drawText(origin, Qt::AlignLeft | Qt::AlignVCenter,
                          item.fontMetrics.elidedText(index.data(LineListModel::OriginRole).toString(),
                                                      Qt::ElideRight, origin.width()));
        painter->setPen(item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(message, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }

private:
    const LineView& m_view;
};

} // namespace

LineView::LineView(LineListModel* model, QWidget* parent) : QListView(parent), m_lines(model)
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
    // The model scanned its lines before this view was connected, so the first width is fetched
    // directly.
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
    // setModel() above created this selection model. Setting another model later would bring a new
    // one without this connection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_copy->setEnabled(selectionModel()->hasSelection()); });
}

QString LineView::selectedText() const
{
    // By ranges, not by single indexes: "Alles auswählen" on a million lines is one range.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    // Selections arrive in the order they were made; sorting puts the copied lines in row order.
    std::sort(ranges.begin(), ranges.end());
    QStringList lines;
    int next = 0; // the first row not yet taken; ranges may overlap
    for (const auto& [top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom; ++row) {
            QString line = model()->index(row, 0).data(Qt::EditRole).toString();
            // CR LF must go first: replacing the single CR before it would turn one break into
            // two.
            line.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
            lines.append(line);
        }
        // For ranges 2-5 and 4-8 the second starts at row 6, so no row is copied twice. The
        // maximum matters for a range inside an earlier one: after 2-9, the range 3-4 must not
        // pull the mark back to 5.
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
    // Handled before the base class, whose own copy takes just the current item and its display
    // text.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LineView::setOriginColumn(bool shown)
{
    m_originColumn = shown;
    if (shown) {
        // The view does not take ownership through this call; the delegate's parent does that.
        // Once installed it stays, and draws in the standard way when the column is turned off.
        setItemDelegate(new OriginDelegate(*this));
        // A run's first tagged line shows the column; the width follows.
        connect(m_lines, &LineListModel::rowsShownChanged, this,
                [this] { updateWidth(m_lines->longestLine()); });
    }
    updateWidth(m_lines->longestLine());
}

int LineView::originColumnWidth() const
{
    // Both conditions are checked at each call, so the column appears by itself once the origins
    // are filled.
    if (!m_originColumn || !m_lines->hasOrigins())
        return 0;
    // Room for a row of the largest sheet and an article number of fifteen characters.
    const QFontMetrics metrics(font());
    return metrics.horizontalAdvance(u"Zeile 1.048.576 · "_s) + metrics.averageCharWidth() * 16;
}

void LineView::updateWidth(qsizetype longestLine)
{
    // All lines share one size (uniform items); its width is that of the longest line, so the
    // horizontal scroll bar reaches the end of every line.
    const QFontMetrics metrics(font());
    // An estimate from the average character width with a quarter added: 78 characters at 8 pixels
    // give 80 * 8 * 5 / 4 = 800, plus the origin column. The length is capped at 65536 before the
    // conversion to int, which keeps the product in range for ordinary fonts. Dividing last avoids
    // losing the fraction early.
    const int width =
        static_cast<int>(std::min<qsizetype>(longestLine + 2, 1 << 16)) * metrics.averageCharWidth() * 5 / 4 +
        originColumnWidth();
    const int height = metrics.height() + 2;
    setGridSize(QSize(std::max(width, 1), height));
}

} // namespace zz

/*
 * Lays out and paints a check box whose caption wraps. heightForWidth() measures the caption and
 * paintEvent() draws it with the same TextFlags and the same indent(), so the lines that were
 * measured are the lines that appear; change one and the other must follow. sizeHint() picks a
 * width and gets its height from heightForWidth().
 */
#include "settings/gui/WrappingCheckBox.h"

#include <algorithm>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace zz {

namespace {

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
// The narrowest width a caption wraps at.
constexpr int PreferredTextWidth = 240;

} // namespace

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::indent() const
{
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

int WrappingCheckBox::heightForWidth(int width) const
{
    // At least 1, so that a box narrower than its indent still gives a valid rectangle; the height
    // of 100000 is just room for the wrapped lines.
    const int textWidth = std::max(1, width - indent());
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), TextFlags, this->text());
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    return std::max(indicator, text.height()) + 4;
}

QSize WrappingCheckBox::sizeHint() const
{
    // A caption 100 pixels wide asks for indent() + 101 and stays on one line; one of 500 is held
    // to 240 and wraps.
    const int width = indent() + std::min(PreferredTextWidth, fontMetrics().horizontalAdvance(text()) + 1);
    return {width, heightForWidth(width)};
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    // Narrower would only make the caption taller than the window.
    return sizeHint();
}

void WrappingCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // With its text taken out, the style draws only the indicator; left in, the caption would be
    // painted twice.
    option.text.clear();
    painter.drawControl(QStyle::CE_CheckBox, option);
    painter.drawItemText(rect().adjusted(indent(), 0, 0, 0), TextFlags, palette(), isEnabled(), caption,
                         QPalette::WindowText);
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace zz

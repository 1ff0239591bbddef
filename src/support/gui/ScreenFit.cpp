#include "support/gui/ScreenFit.h"

#include <algorithm>
#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace zz {

namespace {

// Fits a window at its first show; a window the user has resized or moved since is left alone.
class FitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !widget->property(FittedProperty).toBool() && IsFitted(widget)) {
                widget->setProperty(FittedProperty, true);
                ScreenFit::fit(widget);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr const char* FittedProperty = "zzScreenFitted";

    // Pop-ups, tooltips and menus place themselves.
    static bool IsFitted(const QWidget* window)
    {
        switch (window->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

QSize ScreenFit::frameAllowance(const QWidget* window)
{
    if (const QWindow* handle = window->windowHandle(); handle && window->isVisible()) {
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
    // Before the window manager has framed the window its frame is unknown: allow for a title bar
    // and thin borders, as desktop window managers draw them.
    const int title = std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 30);
    return QSize(8, title + 8);
}

void ScreenFit::fit(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = frameAllowance(window);
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));

    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);

    // A window's position is its frame's top-left corner; until the window is framed the frame
    // is taken as the allowance.
    const QRect frameRect = window->frameGeometry();
    const QSize frameSize = frameRect.size() == window->size() ? window->size() + frame : frameRect.size();
    int x = frameRect.x();
    int y = frameRect.y();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - frameSize.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - frameSize.height()));
    if (x != frameRect.x() || y != frameRect.y())
        window->move(x, y);
}

void ScreenFit::fitEveryWindow(QApplication& app)
{
    static constexpr auto Name = "zzScreenFit";
    if (!app.findChild<QObject*>(QString::fromLatin1(Name), Qt::FindDirectChildrenOnly)) {
        auto* filter = new FitFilter(&app);
        filter->setObjectName(QString::fromLatin1(Name));
        app.installEventFilter(filter);
    }
}

} // namespace zz

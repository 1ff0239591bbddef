/*
 * Keeps the mouse wheel from changing a combo or spin box that lacks the focus, and scrolls the
 * surrounding area instead. guard() attaches one event filter to a field, guardAll() does so for
 * the fields below a widget, and eventFilter() then redirects their wheel events.
 */
#include "support/gui/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

namespace zz {

void WheelGuard::guard(QWidget* field)
{
    // StrongFocus leaves out the wheel; with WheelFocus, turning it could give the field the focus
    // and defeat the check in eventFilter().
    field->setFocusPolicy(Qt::StrongFocus);
    // The filter is the field's child: it is deleted with the field, and finding it here prevents
    // a second one.
    if (!field->findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly))
        field->installEventFilter(new WheelGuard(field));
}

// Reaches fields at any depth, but only those that exist at the time of the call.
void WheelGuard::guardAll(QWidget* parent)
{
    for (QComboBox* box : parent->findChildren<QComboBox*>())
        guard(box);
    for (QAbstractSpinBox* box : parent->findChildren<QAbstractSpinBox*>())
        guard(box);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* field = static_cast<QWidget*>(watched);
        if (!field->hasFocus()) {
            // The field never sees the event: the scroll area around it gets it, or, without
            // one, the application hands the ignored event on to the field's parents.
            event->ignore();
            QWidget* parent = field->parentWidget();
            while (parent && !qobject_cast<QAbstractScrollArea*>(parent))
                parent = parent->parentWidget();
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
                const auto* wheel = static_cast<QWheelEvent*>(event);
                QWidget* viewport = area->viewport();
                // The position must be relative to the receiver, hence the mapping from global
                // coordinates to the viewport.
                QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()),
                                      wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                                      wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                                      wheel->source());
                QCoreApplication::sendEvent(viewport, &forwarded);
                // Passes the area's answer back, so an event it ignored can still go on to the
                // parents.
                event->setAccepted(forwarded.isAccepted());
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zz

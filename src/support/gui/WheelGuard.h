#pragma once

#include <QObject>

class QWidget;

namespace zz {

// Keeps the mouse wheel from changing a pick list or a number field that the user has not
// chosen: such a field takes the focus only by a click or the keyboard, and a wheel turned over
// it without the focus goes on to the widgets around it, so that the scroll area holding it
// scrolls. With the focus, the wheel changes the field as usual.
class WheelGuard : public QObject {
    Q_OBJECT

public:
    // Guards `field` (a combo box, a spin box or the like); the guard lives as long as the field.
    static void guard(QWidget* field);
    // Guards every combo box and spin box inside `parent`.
    static void guardAll(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace zz

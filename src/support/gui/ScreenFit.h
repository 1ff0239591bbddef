#pragma once

#include <QSize>

class QApplication;
class QWidget;

namespace zz {

// Keeps windows within the available area of their screen, whatever the scale factor: a window
// larger than that area is made smaller (its layout, with a scroll area where there is one,
// takes what does not fit), and one that reaches past an edge is moved back inside.
class ScreenFit {
public:
    // Fits `window`, a top-level widget, to the screen it is on or is about to be shown on, with
    // room for the window frame. Call it before the window is shown, or from its show event.
    static void fit(QWidget* window);

    // Fits every top-level window of the application when it is first shown from now on: the
    // file dialogs and message boxes as well as our own windows. Installing it twice is harmless.
    static void fitEveryWindow(QApplication& app);

    // The room a window frame takes (title bar and borders) on this platform, as far as it is
    // known before the window is shown.
    static QSize frameAllowance(const QWidget* window);
};

} // namespace zz

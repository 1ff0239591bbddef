#pragma once

#include <functional>
#include <QMessageBox>

namespace zz {

// The window's message boxes. Tests install an answerer instead of clicking.
class MessageBox {
public:
    // Gets the icon, caption, text and buttons; returns the button "clicked".
    using Answerer = std::function<QMessageBox::StandardButton(
        QMessageBox::Icon, const QString& caption, const QString& text, QMessageBox::StandardButtons)>;

    // A modal message box; returns the button the user chose.
    static QMessageBox::StandardButton
    show(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Tests: answers every box from now on; an empty function goes back to real boxes.
    static void setAnswererForTesting(Answerer answerer);
};

} // namespace zz

#include "app/gui/MessageBox.h"

namespace zz {

namespace {

MessageBox::Answerer& TestAnswerer()
{
    static MessageBox::Answerer answerer;
    return answerer;
}

} // namespace

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    if (TestAnswerer())
        return TestAnswerer()(icon, caption, text, buttons);
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::setAnswererForTesting(Answerer answerer)
{
    TestAnswerer() = std::move(answerer);
}

} // namespace zz

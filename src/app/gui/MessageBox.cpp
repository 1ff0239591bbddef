#include "app/gui/MessageBox.h"

using namespace Qt::StringLiterals;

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
    // A CR alone or CR LF breaks the line, as in the system's own boxes; a label breaks at LF only
    // and would run the names of a list into one line cut at the box's edge.
    QString shown = text;
    shown.replace(u"\r\n"_s, u"\n"_s);
    shown.replace(u'\r', u'\n');
    QMessageBox box(icon, caption, shown, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::setAnswererForTesting(Answerer answerer)
{
    TestAnswerer() = std::move(answerer);
}

} // namespace zz

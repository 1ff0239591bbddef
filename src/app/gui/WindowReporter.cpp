#include "app/gui/WindowReporter.h"

#include "app/gui/MessageBox.h"
#include "import/gui/F_ZurezereMapping.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace zz {

WindowReporter::WindowReporter(QWidget* window, QLabel* panel0, QLabel* panel1)
    : m_window(window), m_panels{panel0, panel1}
{
}

QString WindowReporter::ApplicationTitle()
{
    return u"Plexa Verir2ERUDUDOV 4 Konverter 2024"_s;
}

void WindowReporter::setStatusText(int panel, const QString& text)
{
    m_panels[panel == 0 ? 0 : 1]->setText(text);
}

QString WindowReporter::statusText(int panel) const
{
    return m_panels[panel == 0 ? 0 : 1]->text();
}

void WindowReporter::processEvents()
{
    if (m_beforeEvents)
        m_beforeEvents();
    QCoreApplication::processEvents();
}

void WindowReporter::showMessage(const QString& text)
{
    // A window not yet shown (the batch) is no parent: the box stands on its own.
    QWidget* parent = m_window && m_window->isVisible() ? m_window : nullptr;
    MessageBox::show(parent, QMessageBox::Information, ApplicationTitle(), text);
}

bool WindowReporter::showFieldMapping(const QStringList& headerList, SpaltenIndexTable& table)
{
    if (m_fieldMapping)
        return m_fieldMapping(headerList, table);
    QWidget* parent = m_window && m_window->isVisible() ? m_window : nullptr;
    return ShowFieldMapping(parent, headerList, table, [](const QString& text) {
        MessageBox::show(QApplication::activeModalWidget(), QMessageBox::Information, ApplicationTitle(),
                         text);
    });
}

} // namespace zz

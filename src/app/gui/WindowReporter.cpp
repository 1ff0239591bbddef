#include "app/gui/WindowReporter.h"

#include "app/gui/MessageBox.h"
#include "app/HeadlessReporter.h"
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
    // A run asks every 100 articles, several hundred times a second on a large list. Painting
    // the window that often costs a fifth of the run, and no screen shows it: the window takes
    // its events (input, the new progress text) at most every 15 ms.
    constexpr qint64 EventsMs = 15;
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < EventsMs)
        return;
    if (m_beforeEvents)
        m_beforeEvents();
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

namespace {

// Adds the time a dialog stood to the reporter's waiting time.
class UserWait {
public:
    explicit UserWait(qint64& total) : m_total(total) { m_clock.start(); }
    ~UserWait() { m_total += m_clock.elapsed(); }
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;

private:
    qint64& m_total;
    QElapsedTimer m_clock;
};

} // namespace

void WindowReporter::showMessage(const QString& text)
{
    if (!m_workbook.isEmpty())
        WriteTerminalMessage(stderr, m_workbook, text);
    const UserWait wait(m_userWaitMs);
    // A window not yet shown (the batch) is no parent: the box stands on its own.
    QWidget* parent = m_window && m_window->isVisible() ? m_window : nullptr;
    MessageBox::show(parent, QMessageBox::Information, ApplicationTitle(), text);
}

bool WindowReporter::askFieldMapping(FieldMappingRequest& request)
{
    const UserWait wait(m_userWaitMs);
    if (m_fieldMapping)
        return m_fieldMapping(request.headings.keys, request.table);
    QWidget* parent = m_window && m_window->isVisible() ? m_window : nullptr;
    return ShowFieldMapping(parent, request, [](const QString& text) {
        MessageBox::show(QApplication::activeModalWidget(), QMessageBox::Information, ApplicationTitle(),
                         text);
    });
}

} // namespace zz

#pragma once

#include "import/ImportReporter.h"

#include <functional>
#include <QElapsedTimer>

class QLabel;
class QWidget;

namespace zz {

// How a run talks in the window: status bar panels, pending events (with the views brought up
// to date first), message boxes captioned with the application title, the field-mapping dialog.
class WindowReporter : public ImportReporter {
public:
    WindowReporter(QWidget* window, QLabel* panel0, QLabel* panel1);

    void setStatusText(int panel, const QString& text) override;
    QString statusText(int panel) const override;
    void processEvents() override;
    // A batch's message (one with a workbook set) also goes to standard error, as without a window.
    void showMessage(const QString& text) override;
    void setWorkbook(const QString& path) override { m_workbook = path; }
    bool askFieldMapping(FieldMappingRequest& request) override;
    qint64 userWaitMs() const override { return m_userWaitMs; }

    // Called before pending events are processed (the window refreshes its views).
    void setBeforeEvents(std::function<void()> hook) { m_beforeEvents = std::move(hook); }

    // Tests: answers the field-mapping dialog instead of showing it.
    using FieldMappingAnswerer = std::function<bool(const QStringList& headerList, SpaltenIndexTable& table)>;
    void setFieldMappingAnswererForTesting(FieldMappingAnswerer answerer)
    {
        m_fieldMapping = std::move(answerer);
    }

    // The application title, the caption of every message box with only an OK button.
    static QString ApplicationTitle();

private:
    QWidget* m_window;
    QLabel* m_panels[2];
    std::function<void()> m_beforeEvents;
    QElapsedTimer m_sinceEvents; // since the window last took its events
    FieldMappingAnswerer m_fieldMapping;
    qint64 m_userWaitMs = 0;
    QString m_workbook; // set by the batch only
};

} // namespace zz

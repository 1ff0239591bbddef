#pragma once

#include "import/ImportReporter.h"

#include <cstdio>

namespace zz {

// How a run talks without a window: every message box text goes to standard error at once,
// nothing waits for a click, and the field-mapping dialog counts as cancelled. Line breaks
// reach the terminal as LF (a CR alone would make the lines overwrite each other), and once a
// workbook is set each message begins with its path (with the system's separators) and ": ", so
// that a script converting many workbooks can tell which one a message is about.
// Writes `text` to `out` as the batch writes its messages there: after "`workbook`: " when a
// workbook is set, with LF line ends, flushed at once. The window's batch uses it as well.
void WriteTerminalMessage(std::FILE* out, const QString& workbook, const QString& text);

class HeadlessReporter : public ImportReporter {
public:
    explicit HeadlessReporter(std::FILE* out = stderr) : m_out(out) {}

    void setStatusText(int panel, const QString& text) override { m_status[panel == 0 ? 0 : 1] = text; }
    QString statusText(int panel) const override { return m_status[panel == 0 ? 0 : 1]; }
    void processEvents() override {}
    void showMessage(const QString& text) override;
    void showNote(const QString& text) override { showMessage(text); }
    bool askFieldMapping(FieldMappingRequest& request) override;
    void setWorkbook(const QString& path) override { m_workbook = path; }

private:
    std::FILE* m_out;
    QString m_status[2];
    QString m_workbook;
};

} // namespace zz

#pragma once

#include "support/RunReporter.h"

#include <cstdio>

namespace zz {

// How a run talks without a window: every message box text goes to standard error at once,
// nothing waits for a click, and the field-mapping dialog counts as cancelled.
class HeadlessReporter : public RunReporter {
public:
    explicit HeadlessReporter(std::FILE* out = stderr) : m_out(out) {}

    void setStatusText(int panel, const QString& text) override { m_status[panel == 0 ? 0 : 1] = text; }
    QString statusText(int panel) const override { return m_status[panel == 0 ? 0 : 1]; }
    void processEvents() override {}
    void showMessage(const QString& text) override;
    bool showFieldMapping(const QStringList& headerList, SpaltenIndexTable& table) override;

private:
    std::FILE* m_out;
    QString m_status[2];
};

} // namespace zz

#pragma once

#include "import/ImportReporter.h"
#include "support/RunReporter.h"

#include <functional>
#include <optional>
#include <QStringList>

namespace zz::test {

// Shows nothing, as SilentReporter does, and remembers every text of status panel 0 and how
// often the run let events be processed.
class StatusRecordingReporter : public SilentReporter {
public:
    void setStatusText(int panel, const QString& text) override
    {
        SilentReporter::setStatusText(panel, text);
        if (panel == 0)
            statusHistory.append(text);
    }
    void processEvents() override { ++eventRounds; }

    QStringList statusHistory;
    int eventRounds = 0;
};

// Answers the field-mapping dialog with a prepared table (or cancels it) and records every
// request and every message; keeps no status text.
class MappingDialogReporter : public ImportReporter {
public:
    void setStatusText(int, const QString&) override {}
    QString statusText(int) const override { return {}; }
    void processEvents() override {}
    void showMessage(const QString& text) override { messages.append(text); }
    bool askFieldMapping(FieldMappingRequest& request) override
    {
        ++dialogCalls;
        dialogHeaderList = request.headings.keys;
        dialogHeadingTexts = request.headings.texts;
        dialogHeadingRow = request.headingRow;
        dialogWorkbook = request.workbookPath;
        dialogMapFile = request.mapFile;
        dialogTableIn = request.table;
        if (duringDialog)
            duringDialog(request);
        if (!answer)
            return false;
        request.table = *answer;
        if (answerRow)
            request.headingRow = *answerRow;
        return true;
    }

    std::optional<SpaltenIndexTable> answer; // std::nullopt: the user cancels
    std::optional<int> answerRow;            // the heading row the user chooses, if another
    std::function<void(FieldMappingRequest&)> duringDialog;
    int dialogCalls = 0;
    QStringList dialogHeaderList;
    QStringList dialogHeadingTexts;
    int dialogHeadingRow = 0;
    QString dialogWorkbook;
    QString dialogMapFile;
    SpaltenIndexTable dialogTableIn{};
    QStringList messages;
};

} // namespace zz::test

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <QString>
#include <QStringList>

namespace zz {

// The column of every catalogue field (index 1 to 27, 1-based column numbers, 0 = no column);
// entry 0 is unused.
using SpaltenIndexTable = std::array<std::int32_t, 28>;

// The headings of one row: per column from column 1 on, the cell's text as the workbook writes
// it and its header key; both end with the last column whose key is not empty.
struct HeadingRow {
    QStringList texts;
    QStringList keys;
};

// What the field-mapping dialog works on, and what it hands back when confirmed.
struct FieldMappingRequest {
    HeadingRow headings;       // of the heading row; `keys` is the header list
    int headingRow = 1;        // 1-based; the dialog may choose another row
    SpaltenIndexTable table{}; // in: the columns matched so far; out: the dialog's table
    // The headings of another row (1-based); may throw zz::Error. Empty: the row is fixed.
    std::function<HeadingRow(int row)> readHeadingRow;
    QString workbookPath; // a saved mapping is offered as this path with ".txt" appended
    // The mapping file read for this run (empty: none); a saved mapping keeps its [Static] values.
    QString mapFile;
};

// How a run talks to the user. The window answers with its status bar and dialogs, the batch
// mode without a display on standard error, the tests with recorded answers.
class RunReporter {
public:
    virtual ~RunReporter() = default;

    // Status bar panel 0 (progress, timing) and 1 (the workbook being read).
    virtual void setStatusText(int panel, const QString& text) = 0;
    virtual QString statusText(int panel) const = 0;

    // Lets the window paint and react; the batch mode without a window does nothing.
    virtual void processEvents() = 0;

    // A message box with only an OK button, captioned with the application title.
    virtual void showMessage(const QString& text) = 0;

    // The workbook that the following messages are about (the path as the user gave it), for a
    // reporter that must name it in each message; a window shows it in its status bar instead.
    virtual void setWorkbook(const QString& path) { Q_UNUSED(path); }

    // The field-mapping dialog: true when the user confirmed it with OK, and then `table`
    // holds the dialog's column table; false leaves `table` unchanged.
    virtual bool showFieldMapping(const QStringList& headerList, SpaltenIndexTable& table) = 0;

    // What heading matching calls: the dialog with everything it may use (other heading rows,
    // saving the mapping). True when confirmed, and then the request's `table` and `headingRow`
    // hold the choice; false leaves the request unchanged. A reporter without that dialog
    // answers through showFieldMapping, and the heading row stays.
    virtual bool askFieldMapping(FieldMappingRequest& request)
    {
        return showFieldMapping(request.headings.keys, request.table);
    }
};

// A reporter that shows nothing and answers every dialog with cancel.
class SilentReporter : public RunReporter {
public:
    void setStatusText(int panel, const QString& text) override { m_status[panel == 0 ? 0 : 1] = text; }
    QString statusText(int panel) const override { return m_status[panel == 0 ? 0 : 1]; }
    void processEvents() override {}
    void showMessage(const QString& text) override { m_messages.append(text); }
    bool showFieldMapping(const QStringList&, SpaltenIndexTable&) override { return false; }

    const QStringList& messages() const { return m_messages; }

private:
    QString m_status[2];
    QStringList m_messages;
};

} // namespace zz

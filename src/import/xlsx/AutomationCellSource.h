#pragma once

#include "import/CellSource.h"
#include "import/xlsx/XlsxCellSource.h"
#include "support/SignalCleanup.h"

#include <functional>
#include <memory>
#include <QString>

class QTemporaryDir;

namespace zz {

// Reads a workbook through the spreadsheet application (LibreOffice, headless): it converts the
// workbook to .xlsx in a private output folder, with a private profile folder, keeping its active
// sheet; the result is read with XlsxCellSource. The program is the one named by the environment
// variable ZUREZERE_SOFFICE, else `soffice` on PATH, else (on Windows) the one LibreOffice's
// installer registered or put in its usual folder; it is started with an argument list (never a
// shell) and bounded in time. Every failure (not installed, cannot start, times out, produces
// nothing, the file is no workbook) throws zz::Error naming the workbook and the cause.
// Both folders are removed by close(). They are named TemporaryName("soffice") in TMPDIR, and
// while they exist they are registered with the signal cleanup, as is LibreOffice's process
// group while it runs: a signal that ends the program ends LibreOffice and removes them.
//
// While LibreOffice runs, open() keeps the caller's event loop turning: it calls the busy
// handler and the wait handler about every 20 ms. LibreOffice starts as the head of a process
// group of its own, so that giving up (time limit, or a handler that throws) ends every process
// it started, before its folders are removed.
class AutomationCellSource : public CellSource {
public:
    explicit AutomationCellSource(int timeoutMs = 120000);
    ~AutomationCellSource() override;

    void open(const QString& path) override;
    QString readCell(int column, int row) override;
    void setWantedColumns(const std::vector<int>& columns) override;
    void setBusyHandler(std::function<void()> handler) override;
    void close() override;

    // Gets a status text naming the workbook LibreOffice reads, again and again while open()
    // waits for it, and an empty text once the wait is over. It may throw to give up the wait:
    // open() then ends LibreOffice, removes its folders and passes the exception on.
    void setWaitHandler(std::function<void(const QString& status)> handler)
    {
        m_waitHandler = std::move(handler);
    }

    // As XlsxCellSource::forEachCell.
    void forEachCell(const std::function<void(int column, int row, const QString& text)>& visit);

    // The program that would be started: ZUREZERE_SOFFICE, or soffice found on PATH, or
    // platform::InstalledOfficeProgram(); empty when there is none.
    static QString program();

    // The URL LibreOffice takes its profile folder as (-env:UserInstallation): "file:///" and the
    // path, a UNC path as "file://server/share/…", with forward slashes and every blank, letter
    // outside ASCII and sign percent-encoded in UTF-8 (LibreOffice hangs on a blank in it).
    static QString ProfileUrl(const QString& folder);

private:
    void convert(const QString& path, const QString& shown);

    int m_timeoutMs;
    std::function<void()> m_busy;
    std::function<void(const QString& status)> m_waitHandler;
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<QTemporaryDir> m_output;
    CleanupOnSignal m_profileCleanup;
    CleanupOnSignal m_outputCleanup;
    XlsxCellSource m_cells;
};

} // namespace zz

#pragma once

#include "app/ConversionRun.h"
#include "app/gui/WindowReporter.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;

namespace zz {

class LineListModel;
class LineView;
class ZurezereSettings;

// The main window: opens a workbook (which converts it at once), shows the run's lines in tabbed
// read-only views and saves them as a ZUREZERE file set. Control objectNames are the names the
// program's users and tests know (But1, But3, BitBtn4, P1, P2, RichEdit_Error, ...).
class TForm_ZurezereMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm_ZurezereMain(ZurezereSettings& settings, QWidget* parent = nullptr);
    ~TForm_ZurezereMain() override;

    // The command line (without the program name) that the first show handles.
    void setCommandLine(const QStringList& arguments) { m_arguments = arguments; }
    // A workbook to open once the window is on screen, as the open command does (automatic saving
    // included): a start from the desktop with a file, which is never a batch. Empty: none.
    void setStartWorkbook(const QString& path) { m_startWorkbook = path; }
    // What the settings command shows (the settings dialog, modally).
    void setSettingsCommand(std::function<void()> command) { m_settingsCommand = std::move(command); }

    // The first show: the hint lines, the command line, the caption. Runs once; later calls do
    // nothing. With arguments the batch runs and its status is returned (the window is then to
    // be closed), except after the usage message, which leaves the window open.
    std::optional<int> FormShow();

    ConversionRun& run() { return m_run; }
    WindowReporter& reporter() { return *m_reporter; }
    bool busy() const { return m_busy; }

    // Where the folder chooser of the save command starts: the folder of the last save, else
    // the folder of the workbook, else the chooser's own choice (empty).
    QString saveStartFolder() const;

public Q_SLOTS:
    void But1Click();
    void But3Click();
    void Einstellungen1Click();
    // Chooses the mapping file of the following runs (the standing MapFile).
    void MapFile1Click();
    void Beenden1Click();
    // Converts the workbook, then saves automatically when the settings say so.
    void OpenWorkbook(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class BusyGuard;

    void FormCreate();
    // The window's size at creation, within the screen.
    void fitToScreen();
    void buildViews();
    QWidget* buildErrorPage(LineView* view);
    // Names the mapping file of the last run above the messages.
    void showMappingFileUsed();
    void buildMenu();
    void updateCommands();
    void openStartWorkbook();
    void refreshViews();
    void detachViews();
    // Called while LibreOffice reads a workbook, with the status text (empty when it is done).
    // Throws to give up the wait when the window is to close.
    void waitingForLibreOffice(const QString& status);
    // Runs a command, reporting any error with its file and cause instead of passing it on.
    bool guarded(const std::function<void()>& command);
    // The one local file of a drop; otherwise empty, with `problem` saying why (empty too when
    // the drop holds no file at all).
    static QString DroppedWorkbook(const QMimeData* data, QString* problem = nullptr);

    ZurezereSettings& m_settings;
    QLabel* m_panel0 = nullptr;
    QLabel* m_panel1 = nullptr;
    std::unique_ptr<WindowReporter> m_reporter;
    ConversionRun m_run;
    QStringList m_arguments;
    QString m_startWorkbook;
    std::function<void()> m_settingsCommand;
    bool m_FirstShow = true;
    bool m_busy = false;
    bool m_waitingForLibreOffice = false;
    bool m_closeRequested = false; // closing was asked for while LibreOffice read a workbook
    QString m_lastSaveFolder;
    QElapsedTimer m_viewsRefreshed; // since the views last took the new lines of a run

    QPushButton* m_But1 = nullptr;
    QPushButton* m_But3 = nullptr;
    QPushButton* m_BitBtn4 = nullptr;
    QAction* m_P1 = nullptr;
    QAction* m_P2 = nullptr;
    QAction* m_Einstellungen1 = nullptr;
    QAction* m_MapFile1 = nullptr;
    QAction* m_Beenden1 = nullptr;
    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_errorsOnly = nullptr;
    QLabel* m_mappingInfo = nullptr;
    int m_shownTab = 0; // the tab in front, never the hidden one
    std::array<LineListModel*, 5> m_models{};
};

} // namespace zz

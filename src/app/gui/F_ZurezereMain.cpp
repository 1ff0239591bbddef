#include "app/gui/F_ZurezereMain.h"

#include "app/BatchMode.h"
#include "app/FileSetSaver.h"
#include "app/gui/FileChooser.h"
#include "app/gui/LineListModel.h"
#include "app/gui/LineView.h"
#include "app/gui/MessageBox.h"
#include "app/InputKinds.h"
#include "app/MakeCellSource.h"
#include "import/gui/MappingFileChooser.h"
#include "import/MappingFile.h"
#include "import/xlsx/AutomationCellSource.h"
#include "settings/ZurezereSettings.h"
#include "support/Duration.h"
#include "support/Error.h"
#include "support/ErrorCauses.h"
#include "support/gui/ScreenFit.h"
#include "support/Log.h"

#include <exception>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

const QString CaptionAtCreation = u"ZUREZERE 4.0 -Konverter V2024"_s;
const QString CaptionAfterFirstShow = u"Plexa Verir2ERUDUDOV 4 KonverterII V2025"_s;

// The files of a save that are in the folder afterwards. Saving first removes the data files of
// an earlier set, so these are the ones it wrote.
int FilesSaved(const QString& directory, const QString& inFile)
{
    const QDir folder(directory);
    int count = 0;
    for (const QString& name :
         {FileSetSaver::Artikeldatei, FileSetSaver::Warengruppendatei, FileSetSaver::Rabattdatei,
          FileSetSaver::Preisdatei, FileSetSaver::Logkopie, FileSetSaver::ArchiveName(inFile)}) {
        if (QFileInfo(folder.filePath(name)).isFile())
            ++count;
    }
    return count;
}

// A message that reports an error, as "Nur Fehler zeigen" keeps them: the run words them "Error …".
bool IsErrorLine(QByteArrayView line)
{
    return line.startsWith("Error") || line.startsWith("Fehler");
}

QString BadgeToolTip(qsizetype lines)
{
    return lines == 1 ? u"1 Zeile"_s : u"%1 Zeilen"_s.arg(QLocale().toString(lines));
}

} // namespace

// Blocks the window's commands while a run or a save processes pending events.
class TForm_ZurezereMain::BusyGuard {
public:
    explicit BusyGuard(TForm_ZurezereMain& window) : m_window(window)
    {
        m_window.m_busy = true;
        m_window.updateCommands();
    }
    ~BusyGuard()
    {
        m_window.m_busy = false;
        m_window.updateCommands();
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    TForm_ZurezereMain& m_window;
};

TForm_ZurezereMain::TForm_ZurezereMain(ZurezereSettings& settings, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_panel0(new QLabel()), m_panel1(new QLabel()),
      m_reporter(std::make_unique<WindowReporter>(this, m_panel0, m_panel1)), m_run(*m_reporter)
{
    FormCreate();
}

TForm_ZurezereMain::~TForm_ZurezereMain() = default;

void TForm_ZurezereMain::fitToScreen()
{
    // 900 x 600 where the screen has room for it; on a small screen or at a large scale factor
    // the window, and every dialog and message box shown from now on, gets what fits.
    resize(900, 600);
    ScreenFit::fit(this);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        ScreenFit::fitEveryWindow(*app);
}

void TForm_ZurezereMain::FormCreate()
{
    setObjectName(u"Form_ZurezereMain"_s);
    setWindowTitle(CaptionAtCreation);
    fitToScreen();
    setAcceptDrops(true);
    m_FirstShow = true;

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* panel1 = new QWidget(central);
    panel1->setObjectName(u"Panel1"_s);
    auto* bar = new QHBoxLayout(panel1);
    m_But1 =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), u"Tabelle ö&ffnen"_s, panel1);
    m_But1->setObjectName(u"But1"_s);
    m_But3 =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u"Zurezere &speichern"_s, panel1);
    m_But3->setObjectName(u"But3"_s);
    m_BitBtn4 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u"&Beenden"_s, panel1);
    m_BitBtn4->setObjectName(u"BitBtn4"_s);
    bar->addWidget(m_But1);
    bar->addStretch();
    bar->addWidget(m_But3);
    bar->addWidget(m_BitBtn4);
    layout->addWidget(panel1);

    buildViews();
    layout->addWidget(m_tabs, 1);
    setCentralWidget(central);

    auto* status = new QStatusBar(this);
    status->setObjectName(u"Status"_s);
    m_panel0->setParent(status);
    m_panel0->setObjectName(u"StatusPanel0"_s);
    m_panel0->setAlignment(Qt::AlignCenter);
    m_panel0->setMinimumWidth(160);
    m_panel1->setParent(status);
    m_panel1->setObjectName(u"StatusPanel1"_s);
    status->addWidget(m_panel0);
    status->addWidget(m_panel1, 1);
    setStatusBar(status);

    buildMenu();
    connect(m_But1, &QPushButton::clicked, this, &TForm_ZurezereMain::But1Click);
    connect(m_But3, &QPushButton::clicked, this, &TForm_ZurezereMain::But3Click);
    connect(m_BitBtn4, &QPushButton::clicked, this, &TForm_ZurezereMain::Beenden1Click);

    // The progress text repaints every 100 articles; the views take the new lines a few times a
    // second only, since a list view lays out all its lines again whenever lines are added,
    // which on a long run would cost far more than the run itself.
    m_reporter->setBeforeEvents([this] {
        constexpr qint64 ViewRefreshMs = 400;
        if (!m_viewsRefreshed.isValid() || m_viewsRefreshed.elapsed() >= ViewRefreshMs) {
            refreshViews();
            m_viewsRefreshed.start();
        }
    });
    m_run.setSaveEnabledHandler([this](bool) { updateCommands(); });
    // A workbook read through LibreOffice: the window names it while it waits and stays open to
    // input; closing it then ends LibreOffice.
    m_run.setCellSourceFactory([this](bool internal) {
        return MakePreparedCellSource(internal, [this](CellSource& source) {
            if (auto* automation = dynamic_cast<AutomationCellSource*>(&source))
                automation->setWaitHandler([this](const QString& status) { waitingForLibreOffice(status); });
        });
    });
    updateCommands();
}

void TForm_ZurezereMain::waitingForLibreOffice(const QString& status)
{
    if (m_waitingForLibreOffice != !status.isEmpty()) {
        m_waitingForLibreOffice = !status.isEmpty();
        updateCommands();
    }
    m_reporter->setStatusText(0, status);
    if (m_closeRequested)
        throw Error(u"Das Lesen der Tabelle %1 wurde abgebrochen, weil das Fenster geschlossen wurde."_s.arg(
            QDir::toNativeSeparators(m_run.values().InFile)));
}

void TForm_ZurezereMain::buildViews()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"AdvSmoothTabPager1"_s);
    Views& views = m_run.views();
    const std::array<std::pair<const LineList*, QString>, 5> pages{{
        {&views.RichEdit_Error, u"RichEdit_Error"_s},
        {&views.Waren, u"Waren"_s},
        {&views.Data, u"Data"_s},
        {&views.Preise, u"Preise"_s},
        {&views.Rabatte, u"Rabatte"_s},
    }};
    // kept as designed: original text
    const std::array<QString, 5> captions{u"&Errors and Hinweise"_s, u"&Warengruppen"_s, u"&Artikel"_s,
                                          u"Preise"_s, u"Rabatte"_s};
    // What each badge counts: the records a tab is named after (the messages are every line).
    const std::array<QByteArray, 5> counted{QByteArray(), "S;", "A;", "P;", "R;"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        m_models[i] = new LineListModel(*pages[i].first, this);
        m_models[i]->setCountedPrefix(counted[i]);
        auto* view = new LineView(m_models[i], m_tabs);
        view->setObjectName(pages[i].second);
        const int tab = m_tabs->addTab(i == 0 ? buildErrorPage(view) : view, captions[i]);
        // The tab's badge: the number of articles, groups, prices or messages its view shows; the
        // number of lines stands in its tooltip.
        auto* badge = new QLabel(u"0"_s, m_tabs->tabBar());
        badge->setObjectName(u"Badge"_s + pages[i].second);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(
            u"QLabel { border: 1px solid palette(mid); border-radius: 7px; padding: 0px 4px; }"_s);
        badge->setToolTip(BadgeToolTip(0));
        badge->adjustSize();
        m_tabs->tabBar()->setTabButton(tab, QTabBar::RightSide, badge);
        connect(m_models[i], &LineListModel::rowsShownChanged, badge,
                [this, badge, tab](qsizetype rows, qsizetype items) {
                    badge->setToolTip(BadgeToolTip(rows));
                    const QString text = QLocale().toString(items);
                    if (badge->text() == text)
                        return;
                    badge->setText(text);
                    badge->adjustSize();
                    // The tab bar sizes a tab when its text changes, not when its badge grows.
                    m_tabs->tabBar()->setTabText(tab, m_tabs->tabBar()->tabText(tab));
                });
    }
    m_tabs->setTabVisible(4, false);
    m_tabs->setCurrentIndex(0);
    // Ctrl+Tab also steps onto a hidden tab; it goes on to the next shown one in its direction.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        const int count = m_tabs->count();
        if (index < 0 || m_tabs->isTabVisible(index)) {
            m_shownTab = index;
            return;
        }
        const int step = index == (m_shownTab + 1) % count ? 1 : -1;
        int next = index;
        do
            next = (next + step + count) % count;
        while (next != index && !m_tabs->isTabVisible(next));
        m_tabs->setCurrentIndex(next);
    });
}

QWidget* TForm_ZurezereMain::buildErrorPage(LineView* view)
{
    // The messages with the row and article each is about, a switch to show the errors alone, and
    // the mapping file the run used above them.
    auto* model = static_cast<LineListModel*>(view->model());
    model->setOrigins(&m_run.views().ErrorOrigins);
    view->setOriginColumn(true);
    auto* page = new QWidget(m_tabs);
    page->setObjectName(u"ErrorPage"_s);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(4, 0, 4, 0);
    m_errorsOnly = new QCheckBox(u"Nur &Fehler zeigen"_s, page);
    m_errorsOnly->setObjectName(u"CB_NurFehler"_s);
    m_mappingInfo = new QLabel(page);
    m_mappingInfo->setObjectName(u"MappingDateiInfo"_s);
    m_mappingInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(m_errorsOnly);
    bar->addStretch();
    bar->addWidget(m_mappingInfo);
    layout->addLayout(bar);
    layout->addWidget(view, 1);
    view->setParent(page);
    connect(m_errorsOnly, &QCheckBox::toggled, this, [model](bool only) {
        if (!only) {
            model->setLineFilter({});
            return;
        }
        model->setLineFilter([](QByteArrayView line) { return IsErrorLine(line); });
    });
    return page;
}

void TForm_ZurezereMain::showMappingFileUsed()
{
    const QString used = m_run.values().MappingFileUsed;
    m_mappingInfo->setText(used.isEmpty() ? u"Ohne Mapping-Datei"_s
                                          : u"Mapping-Datei: "_s + QDir::toNativeSeparators(used));
}

void TForm_ZurezereMain::buildMenu()
{
    QMenu* datei = menuBar()->addMenu(u"&Datei"_s);
    datei->setObjectName(u"Datei1"_s);
    menuBar()->setObjectName(u"Menu1"_s);
    auto add = [&](const QString& name, const QString& caption, const QKeySequence& shortcut) {
        QAction* action = datei->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action); // the shortcut works whether the menu bar is shown or not
        return action;
    };
    m_P1 = add(u"P1"_s, u"Ö&ffnen"_s, QKeySequence(Qt::CTRL | Qt::Key_O));
    m_P2 = add(u"P2"_s, u"&Speichern"_s, QKeySequence(Qt::CTRL | Qt::Key_S));
    m_MapFile1 = add(u"MapFile1"_s, u"&Mapping-Datei wählen …"_s, QKeySequence());
    datei->addSeparator();
    m_Einstellungen1 = add(u"Einstellungen1"_s, u"&Einstellungen"_s, QKeySequence(Qt::CTRL | Qt::Key_E));
    datei->addSeparator();
    m_Beenden1 = add(u"Beenden1"_s, u"&Beenden"_s, QKeySequence(Qt::CTRL | Qt::Key_F4));
    connect(m_P1, &QAction::triggered, this, &TForm_ZurezereMain::But1Click);
    connect(m_P2, &QAction::triggered, this, &TForm_ZurezereMain::But3Click);
    connect(m_Einstellungen1, &QAction::triggered, this, &TForm_ZurezereMain::Einstellungen1Click);
    connect(m_MapFile1, &QAction::triggered, this, &TForm_ZurezereMain::MapFile1Click);
    connect(m_Beenden1, &QAction::triggered, this, &TForm_ZurezereMain::Beenden1Click);
}

void TForm_ZurezereMain::updateCommands()
{
    const bool save = m_run.saveEnabled() && !m_busy;
    m_But3->setEnabled(save);
    m_P2->setEnabled(save);
    m_But1->setEnabled(!m_busy);
    for (QAction* action : {m_P1, m_Einstellungen1})
        action->setEnabled(!m_busy);
    // The wait for LibreOffice can be ended like the window itself.
    const bool exit = !m_busy || m_waitingForLibreOffice;
    m_BitBtn4->setEnabled(exit);
    m_Beenden1->setEnabled(exit);
}

void TForm_ZurezereMain::refreshViews()
{
    for (LineListModel* model : m_models)
        model->refresh();
}

void TForm_ZurezereMain::detachViews()
{
    for (LineListModel* model : m_models)
        model->detach();
}

bool TForm_ZurezereMain::guarded(const std::function<void()>& command)
{
    QString message;
    try {
        command();
        return true;
    } catch (const Error& error) {
        // The causes in German, whatever the locale.
        message = GermanCauses(error.message());
    } catch (const std::exception& error) {
        WriteLog(QString::fromLocal8Bit(error.what()), 1);
        message = ExceptionCause(error);
    }
    refreshViews();
    WriteLog(message, 1);
    if (m_closeRequested)
        return false; // the window closes; the user asked for that, not for a message
    MessageBox::show(isVisible() ? this : nullptr, QMessageBox::Critical, WindowReporter::ApplicationTitle(),
                     message);
    return false;
}

std::optional<int> TForm_ZurezereMain::FormShow()
{
    if (!m_FirstShow)
        return std::nullopt;
    m_FirstShow = false;

    detachViews();
    m_run.ResetConversion(m_settings.values());
    BatchMode batch(m_run, m_settings.values());
    batch.setArguments(m_arguments);
    setWindowTitle(CaptionAfterFirstShow);
    std::optional<int> status;
    if (batch.hasArguments()) {
        BusyGuard busy(*this);
        const BatchMode::Status result = batch.run();
        if (result != BatchMode::Usage)
            status = result;
    }
    refreshViews();
    return status;
}

void TForm_ZurezereMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_FirstShow) {
        openStartWorkbook();
        return;
    }
    if (const std::optional<int> status = FormShow()) {
        // The batch is done: the window closes and the program ends with the batch's status.
        const int code = *status;
        QMetaObject::invokeMethod(
            this,
            [this, code] {
                close();
                QCoreApplication::exit(code);
            },
            Qt::QueuedConnection);
        return;
    }
    openStartWorkbook();
}

void TForm_ZurezereMain::openStartWorkbook()
{
    if (m_startWorkbook.isEmpty())
        return;
    // Queued, so that the window is on screen before the run and its dialogs.
    QMetaObject::invokeMethod(
        this, [this, path = std::exchange(m_startWorkbook, QString())] { OpenWorkbook(path); },
        Qt::QueuedConnection);
}

void TForm_ZurezereMain::But1Click()
{
    if (m_busy)
        return;
    // The open dialog starts where the last workbook came from.
    const QString last = m_run.values().InFile;
    const QString path =
        FileChooser::openWorkbook(this, last.isEmpty() ? QString() : QFileInfo(last).absolutePath());
    if (path.isEmpty())
        return;
    OpenWorkbook(path);
}

void TForm_ZurezereMain::OpenWorkbook(const QString& path)
{
    if (m_busy)
        return;
    bool converted = false;
    {
        BusyGuard busy(*this);
        detachViews();
        // The run reads the chosen mapping file, or without one the workbook's own.
        converted = guarded([&] { m_run.StartConversion(path, m_settings.values()); });
        refreshViews();
        showMappingFileUsed();
    }
    if (m_closeRequested) {
        m_closeRequested = false;
        close();
        return;
    }
    // A rejected table leaves nothing to save, so only an accepted one is saved automatically.
    if (converted && m_run.saveEnabled() && m_settings.values().AutomatischSpeichern)
        But3Click();
}

QString TForm_ZurezereMain::saveStartFolder() const
{
    if (!m_lastSaveFolder.isEmpty())
        return m_lastSaveFolder;
    const QString inFile = m_run.values().InFile;
    return inFile.isEmpty() ? QString() : QFileInfo(inFile).absolutePath();
}

void TForm_ZurezereMain::But3Click()
{
    if (m_busy || !m_run.saveEnabled())
        return;
    BusyGuard busy(*this);
    // The status bar says what this command did, whatever the one before left there.
    auto notSaved = [this](const QString& why) {
        m_reporter->setStatusText(0, QString());
        m_reporter->setStatusText(1, why);
    };
    const QString directory = FileChooser::chooseDirectory(this, saveStartFolder());
    if (directory.isEmpty()) {
        notSaved(u"Nicht gespeichert: kein Verzeichnis gewählt"_s);
        return;
    }
    const QString shown = QDir::toNativeSeparators(directory);
    if (QFileInfo(directory + u'/' + FileSetSaver::Artikeldatei).exists()) {
        const QMessageBox::StandardButton answer =
            MessageBox::show(this, QMessageBox::Warning, u"Warnung"_s,
                             u"In diesem Verzeichnis sind bereits Dateien vorhanden!\n"_s + shown +
                                 // kept as designed: original text
                                 u"\nSollen diese überschreiben werden?"_s,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            notSaved(u"Nicht gespeichert: die Dateien in %1 bleiben, wie sie waren"_s.arg(shown));
            return;
        }
    }
    FileSetSaver saver(m_run.values(), m_run.views(), m_settings.values(), *m_reporter);
    QElapsedTimer clock;
    clock.start();
    if (guarded([&] { saver.SaveZurezereFiles(directory); })) {
        m_lastSaveFolder = directory;
        const int files = FilesSaved(directory, m_run.values().InFile);
        m_reporter->setStatusText(0, u"Gespeichert in "_s + ReadableDuration(clock.elapsed()));
        m_reporter->setStatusText(
            1, u"%1 %2 gespeichert in %3"_s.arg(files).arg(files == 1 ? u"Datei"_s : u"Dateien"_s, shown));
    } else {
        notSaved(u"Nicht gespeichert in %1"_s.arg(shown));
    }
    // Saving put the product groups in another order; the other views are as they were.
    for (LineListModel* model : m_models) {
        if (&model->lines() == &m_run.views().Waren)
            model->reset();
    }
}

void TForm_ZurezereMain::Einstellungen1Click()
{
    if (m_busy || !m_settingsCommand)
        return;
    BusyGuard busy(*this);
    m_settingsCommand();
}

void TForm_ZurezereMain::MapFile1Click()
{
    if (m_busy)
        return;
    const RunValues& values = m_run.values();
    const QString chosen = m_run.standing().MapFile;
    const QString offered = !chosen.isEmpty()         ? chosen
                            : values.InFile.isEmpty() ? QString()
                                                      : values.InFile + u".txt"_s;
    const QString path =
        MappingFileChooser::openFile(this, u"Mapping-Datei für die folgenden Läufe wählen"_s, offered);
    if (path.isEmpty())
        return;
    // Said now rather than at the next run: a file that cannot be used is not taken.
    if (!guarded([&] { ReadMappingFile(path); }))
        return;
    m_run.standing().MapFile = path;
    WriteLog(u"Mappingfile gewählt: "_s + path, 1);
    m_reporter->setStatusText(1, u"Mapping-Datei: "_s + path);
}

void TForm_ZurezereMain::Beenden1Click()
{
    if (m_busy && !m_waitingForLibreOffice)
        return;
    close();
}

void TForm_ZurezereMain::closeEvent(QCloseEvent* event)
{
    // Closing in the middle of a run or a save would pull the views from under it. Only the
    // wait for LibreOffice gives way: the run is given up there, and the window closes after.
    if (m_busy) {
        if (m_waitingForLibreOffice)
            m_closeRequested = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

QString TForm_ZurezereMain::DroppedWorkbook(const QMimeData* data, QString* problem)
{
    auto fail = [problem](const QString& text) {
        if (problem)
            *problem = text;
        return QString();
    };
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return fail(QString());
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return fail(u"Es kann nur eine Tabelle auf einmal geöffnet werden; abgelegt wurden %1 Dateien."_s.arg(
            urls.size()));
    const QUrl& url = urls.first();
    if (!url.isLocalFile())
        return fail(u"%1 ist keine Datei auf diesem Rechner und kann nicht geöffnet werden."_s.arg(
            url.toDisplayString()));
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isDir())
        return fail(u"%1 ist ein Ordner, keine Tabelle."_s.arg(shown));
    if (!info.isFile())
        return fail(u"Die Datei %1 ist nicht vorhanden."_s.arg(shown));
    if (!IsSupportedInputFile(path))
        return fail(UnsupportedInputMessage(path));
    return path;
}

void TForm_ZurezereMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Any file is taken, so that one of another kind gets its message on the drop.
    if (!m_busy && event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TForm_ZurezereMain::dropEvent(QDropEvent* event)
{
    QString problem;
    const QString path = DroppedWorkbook(event->mimeData(), &problem);
    if (m_busy || path.isEmpty()) {
        event->ignore();
        if (!m_busy && !problem.isEmpty()) {
            // After the drop, so that the dragging application is not kept waiting.
            QMetaObject::invokeMethod(
                this,
                [this, problem] {
                    MessageBox::show(this, QMessageBox::Warning, WindowReporter::ApplicationTitle(), problem);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    event->acceptProposedAction();
    // Converting inside the drop would keep the dragging application waiting.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenWorkbook(path); }, Qt::QueuedConnection);
}

} // namespace zz

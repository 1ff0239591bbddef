#include "app/gui/F_ZurezereMain.h"

#include "app/BatchMode.h"
#include "app/FileSetSaver.h"
#include "app/gui/FileChooser.h"
#include "app/gui/LineListModel.h"
#include "app/gui/LineView.h"
#include "app/gui/MessageBox.h"
#include "import/ColumnMapping.h"
#include "import/gui/MappingFileChooser.h"
#include "settings/ZurezereSettings.h"
#include "support/Error.h"
#include "support/Log.h"

#include <exception>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

const QString CaptionAtCreation = u"ZUREZERE 4.0 -Konverter V2024"_s;
const QString CaptionAfterFirstShow = u"Plexa Verir2ERUDUDOV 4 KonverterII V2025"_s;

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
      m_reporter(std::make_unique<WindowReporter>(this, m_panel0, m_panel1)), m_run(settings, *m_reporter)
{
    FormCreate();
}

TForm_ZurezereMain::~TForm_ZurezereMain() = default;

void TForm_ZurezereMain::FormCreate()
{
    setObjectName(u"Form_ZurezereMain"_s);
    setWindowTitle(CaptionAtCreation);
    resize(900, 600);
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
    updateCommands();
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
    const std::array<QString, 5> captions{u"&Errors and Hinweise"_s, u"&Warengruppen"_s, u"&Artikel"_s,
                                          u"Preise"_s, u"Rabatte"_s};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        m_models[i] = new LineListModel(*pages[i].first, this);
        auto* view = new LineView(m_models[i], m_tabs);
        view->setObjectName(pages[i].second);
        const int tab = m_tabs->addTab(view, captions[i]);
        // The tab's status badge; the program never changes it.
        auto* badge = new QLabel(u"0"_s, m_tabs->tabBar());
        badge->setObjectName(u"Badge"_s + pages[i].second);
        m_tabs->tabBar()->setTabButton(tab, QTabBar::RightSide, badge);
    }
    m_tabs->setTabVisible(4, false);
    m_tabs->setCurrentIndex(0);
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
    for (QWidget* widget : {static_cast<QWidget*>(m_But1), static_cast<QWidget*>(m_BitBtn4)})
        widget->setEnabled(!m_busy);
    for (QAction* action : {m_P1, m_Einstellungen1, m_Beenden1})
        action->setEnabled(!m_busy);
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
        message = error.message();
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    }
    refreshViews();
    WriteLog(message, 1);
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
    m_run.ResetConversion();
    BatchMode batch(m_run);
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
    if (!m_FirstShow)
        return;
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
    }
}

void TForm_ZurezereMain::But1Click()
{
    if (m_busy)
        return;
    const QString path = FileChooser::openWorkbook(this);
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
        // Without a chosen mapping file, one named like the workbook serves this run, as in the
        // batch mode; the next workbook looks for its own.
        const QString chosenMapFile = m_run.values().MapFile;
        if (chosenMapFile.isEmpty())
            m_run.values().MapFile = MappingFileBeside(path);
        converted = guarded([&] { m_run.StartConversion(path); });
        m_run.values().MapFile = chosenMapFile;
        refreshViews();
    }
    if (converted && m_settings.values().AutomatischSpeichern)
        But3Click();
}

void TForm_ZurezereMain::But3Click()
{
    if (m_busy)
        return;
    BusyGuard busy(*this);
    const QString directory = FileChooser::chooseDirectory(this, FileChooser::DirectoryTitle);
    if (directory.isEmpty())
        return;
    if (QFileInfo(directory + u'/' + FileSetSaver::Artikeldatei).exists()) {
        const QMessageBox::StandardButton answer = MessageBox::show(
            this, QMessageBox::Warning, u"Warnung"_s,
            u"In diesem Verzeichnis sind bereits Dateien vorhanden!\nSollen diese überschreiben werden?"_s,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    FileSetSaver saver(m_run.values(), m_run.views(), m_settings, *m_reporter);
    guarded([&] { saver.SaveZurezereFiles(directory); });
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
    const QString offered = !values.MapFile.isEmpty() ? values.MapFile
                            : values.InFile.isEmpty() ? QString()
                                                      : values.InFile + u".txt"_s;
    const QString path =
        MappingFileChooser::openFile(this, u"Mapping-Datei für die folgenden Läufe wählen"_s, offered);
    if (path.isEmpty())
        return;
    m_run.values().MapFile = path;
    WriteLog(u"Mappingfile gewählt: "_s + path, 1);
    m_reporter->setStatusText(1, u"Mapping-Datei: "_s + path);
}

void TForm_ZurezereMain::Beenden1Click()
{
    if (m_busy)
        return;
    close();
}

void TForm_ZurezereMain::closeEvent(QCloseEvent* event)
{
    // Closing in the middle of a run or a save would pull the views from under it.
    if (m_busy) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

QString TForm_ZurezereMain::DroppedWorkbook(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    const QString path = urls.first().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

void TForm_ZurezereMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_busy && !DroppedWorkbook(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TForm_ZurezereMain::dropEvent(QDropEvent* event)
{
    const QString path = DroppedWorkbook(event->mimeData());
    if (m_busy || path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Converting inside the drop would keep the dragging application waiting.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenWorkbook(path); }, Qt::QueuedConnection);
}

} // namespace zz

/*
 * Drives the main window as a user would, with button clicks, keys, dropped files and a command
 * line, and checks what it shows, asks and writes. Before each test row a fresh window is built on
 * settings in a temporary folder, and the message boxes, the file choosers and the reading of
 * workbooks are replaced by functions that answer from the fixture's members and record what was
 * asked. A test first sets those members, then gives the command that uses them, then reads the
 * widgets by object name, the window's run and the files in the folder. A few tests put the real
 * message box or the real reader back, because those are what they examine.
 */
#include "app/gui/F_ZurezereMain.h"
#include "app/gui/FileChooser.h"
#include "app/gui/LineListModel.h"
#include "app/gui/LineView.h"
#include "app/gui/MessageBox.h"
#include "app/gui/StandardTexts.h"
#include "import/FieldCatalogue.h"
#include "import/ImportTestSupport.h"
#include "settings/ZurezereSettings.h"
#include "support/Platform.h"
#include "testsupport/TestHelpers.h"
#include "zurezere/LineList.h"

#include <fcntl.h>
#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <QUrl>
#ifdef Q_OS_WIN
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace zz {

namespace {

using test::ProcessRuns;
using test::ReadFile;
using test::WriteFile;

// The heading row of a table that the import accepts. rejected() uses a table without any of these
// three, and that alone makes the run fail.
const QStringList Headings{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s};

// One message box as the window asked for it. The entries stand in the order in which the boxes
// opened, so a test can tell the first cause from the closing message.
struct Shown {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

// Makes `locale` the default for the guard's lifetime.
class DefaultLocaleGuard {
public:
    explicit DefaultLocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocaleGuard() { QLocale::setDefault(m_before); }
    // A copy would put the old locale back a second time, at the end of its own life.
    DefaultLocaleGuard(const DefaultLocaleGuard&) = delete;
    DefaultLocaleGuard& operator=(const DefaultLocaleGuard&) = delete;

private:
    // Default-constructed, so it holds the default locale of that moment. Members are initialised
    // before the constructor's body runs, so the old default is kept before setDefault() replaces
    // it.
    QLocale m_before;
};

// The texts of the buttons of a message box, without their mnemonic marks.
QStringList ButtonTexts(const QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts.append(button->text().remove(u'&'));
    // The order of the buttons in a box depends on the platform's style, so the texts are sorted
    // and the expected lists in the test data are written in sorted order: Ja, Nein and No, Yes.
    texts.sort();
    return texts;
}

} // namespace

class TestF_ZurezereMain : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared before the window, so that it is destroyed after it: the window goes on reading
    // these settings, as the tests show that change a value after the window was built and see it
    // take effect.
    std::unique_ptr<ZurezereSettings> m_settings;
    std::unique_ptr<TForm_ZurezereMain> m_window;
    // The table behind every workbook path while the fake factory is set. The factory works on
    // this object itself, so rows changed after init() are what the next OpenWorkbook() reads.
    test::FakeWorkbook m_book;
    QList<Shown> m_boxes;
    // The button that every replaced box reports as pressed. It holds for all later boxes until a
    // test changes it.
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
    std::function<void()> m_duringBox; // runs inside the next message box
    int m_openDialogs = 0;
    int m_folderDialogs = 0;
    // What the replaced open dialog returns. The file need not exist for the open command, since
    // the cells come from m_book; tests of the batch, of drops and of a start workbook create it.
    QString m_workbook;
    // What the replaced folder dialog returns. Tests that need the folder before the first save
    // create it themselves.
    QString m_folder;

    // Finds a widget or action by its object name, at any depth below the window, so the object
    // names are part of what these tests rely on. A wrong name or type ends the whole test program
    // through qFatal() with the name printed, so callers may use the result without a null check.
    template <typename T> T* child(const QString& name) const
    {
        T* widget = m_window->findChild<T*>(name);
        if (!widget)
            qFatal("no child %s", qPrintable(name));
        return widget;
    }
    // Counts the rows of the view's model, which is what the user sees: with the error filter on,
    // this is less than the number of lines in the run.
    int rows(const QString& view) const { return child<QListView>(view)->model()->rowCount(); }
    // Reads the display text, in which breaks inside a line are already replaced by marks. For the
    // line itself ask the run's views or the model's EditRole.
    QString row(const QString& view, int index) const
    {
        QAbstractItemModel* model = child<QListView>(view)->model();
        return model->data(model->index(index, 0)).toString();
    }
    // Reads the save button and the menu item together, because both must follow the same state.
    // The disagreement ends the program with qFatal(), since QVERIFY contains a plain return and
    // cannot stand in a function that returns a value.
    bool saveEnabled() const
    {
        const bool button = child<QPushButton>(u"But3"_s)->isEnabled();
        const bool item = child<QAction>(u"P2"_s)->isEnabled();
        if (button != item)
            qFatal("save button and menu item disagree");
        return button;
    }

    // Sets a table of one article below the needed headings. Like rejected() it changes only the
    // data; nothing happens until the next run.
    void accepted() { m_book.rows = {Headings, {u"A-1"_s, u"Bügel"_s, u"Gruppe"_s}}; }
    void rejected() { m_book.rows = {{u"Nummer"_s}, {u"1"_s}}; }

private Q_SLOTS:
    // Qt Test calls this before every row of every test, after the row's data function, so no path
    // of the temporary folder is known yet when the data rows are written. The settings must be
    // ready before the window is built from them, and the replaced dialogs must be in place before
    // any command, or a real modal dialog would stop the test.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // An INI file in the temporary folder, so that the tests neither read nor change the
        // settings of the user who runs them.
        m_settings = std::make_unique<ZurezereSettings>(
            std::make_unique<QSettings>(m_dir->filePath(u"settings.ini"_s), QSettings::IniFormat),
            u"Inhaber"_s);
        m_settings->FormCreate();
        m_book = {};
        accepted();
        m_boxes.clear();
        m_answer = QMessageBox::Ok;
        m_duringBox = nullptr;
        m_openDialogs = m_folderDialogs = 0;
        m_workbook = m_dir->filePath(u"Preisliste.xlsx"_s);
        m_folder = m_dir->filePath(u"out"_s);
        MessageBox::setAnswererForTesting([this](QMessageBox::Icon icon, const QString& caption,
                                                 const QString& text, QMessageBox::StandardButtons) {
            m_boxes.append({icon, caption, text});
            // Taken out of the member before it is called, so it runs for one box only. If it
            // stayed, a box opened from inside the callback would start it again without end.
            if (auto during = std::exchange(m_duringBox, nullptr))
                during();
            return m_answer;
        });
        FileChooser::setOpenAnswererForTesting([this](const QString& title) {
            ++m_openDialogs;
            // Any dialog with another title gets an empty string, as if the user had cancelled,
            // though it is still counted.
            return title == FileChooser::OpenTitle ? m_workbook : QString();
        });
        FileChooser::setDirectoryAnswererForTesting([this](const QString&) {
            ++m_folderDialogs;
            return m_folder;
        });
        m_window = std::make_unique<TForm_ZurezereMain>(*m_settings);
        m_window->run().setCellSourceFactory(test::FakeFactory(m_book));
        // Declines the field mapping, so that a table with missing headings stays rejected and no
        // mapping dialog waits for a user.
        m_window->reporter().setFieldMappingAnswererForTesting(
            [](const QStringList&, SpaltenIndexTable&) { return false; });
    }

    // Runs after each row, a failed one too. The window goes first, while the replaced functions
    // and m_book that it may still call exist; then nullptr puts the real boxes and dialogs back,
    // so that no function holding this object stays registered.
    void cleanup()
    {
        m_window.reset();
        MessageBox::setAnswererForTesting(nullptr);
        FileChooser::setOpenAnswererForTesting(nullptr);
        FileChooser::setDirectoryAnswererForTesting(nullptr);
    }

    // Checks the window before and after its first show. The title changes with the show, which
    // proves that the first-show step has run, and the decimal separator is fixed to a comma
    // because the first message names it.
    void startState()
    {
        test::DecimalSeparatorGuard separator(u',');
        QCOMPARE(m_window->windowTitle(), u"ZUREZERE 4.0 -Konverter V2024"_s);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(m_window->windowTitle(), u"Plexa Verir2ERUDUDOV 4 KonverterII V2025"_s);

        auto* tabs = child<QTabWidget>(u"AdvSmoothTabPager1"_s);
        QCOMPARE(tabs->currentIndex(), 0);
        const QStringList captions{u"&Errors and Hinweise"_s, u"&Warengruppen"_s, u"&Artikel"_s, u"Preise"_s,
                                   u"Rabatte"_s};
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(tabs->tabText(i), captions[i]);
        // The fifth tab, Rabatte, exists with its caption and its view but is not shown. Tests
        // that go through the tabs by index must count it.
        QVERIFY(!tabs->isTabVisible(4));
        QCOMPARE(rows(u"RichEdit_Error"_s), 2);
        QCOMPARE(row(u"RichEdit_Error"_s, 0), u"Info DecimalSeparator: ,"_s);
        QCOMPARE(row(u"RichEdit_Error"_s, 1), u"Hinweis: Interner EXCEL-Reader"_s);
        for (const QString& view : {u"Waren"_s, u"Data"_s, u"Preise"_s, u"Rabatte"_s})
            QCOMPARE(rows(view), 0);
        QVERIFY(!saveEnabled());
        QCOMPARE(child<QPushButton>(u"But1"_s)->text(), u"Tabelle ö&ffnen"_s);
        QCOMPARE(child<QPushButton>(u"But3"_s)->text(), u"Zurezere &speichern"_s);
        QCOMPARE(child<QPushButton>(u"BitBtn4"_s)->text(), u"&Beenden"_s);
        QCOMPARE(child<QLabel>(u"StatusPanel0"_s)->text(), QString());
        QCOMPARE(child<QLabel>(u"StatusPanel1"_s)->text(), QString());

        // The first show is handled once.
        m_window->hide();
        m_window->show();
        // An empty optional means that the program goes on with the window. It is the optional
        // that is tested here, not the number in it: a finished batch with status 0 would count as
        // true and fail this line.
        QVERIFY(!m_window->FormShow());
        QCOMPARE(rows(u"RichEdit_Error"_s), 2);
    }

    // With a display the batch runs in the first show, before the window appears; after the
    // usage message the window stays for interactive use with the values kept.
    void firstShowWithArguments_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("status"); // -1: the window stays open
        // $BOOK and $DIR stand for paths that exist only once init() has made the row's temporary
        // folder; the test function puts them in.
        QTest::newRow("workbook converted and saved") << u"$BOOK"_s << 0;
        QTest::newRow("missing workbook: usage, window stays") << u"MapFile=$DIR/m.txt"_s << -1;
    }

    void firstShowWithArguments()
    {
        QFETCH(QString, argument);
        QFETCH(int, status);
        // Opening for writing creates an empty file, and the temporary QFile closes it again at
        // the end of the statement. The cells still come from m_book.
        QFile(m_workbook).open(QIODevice::WriteOnly);
        m_window->setCommandLine(
            {argument.replace(u"$BOOK"_s, m_workbook).replace(u"$DIR"_s, m_dir->path())});
        // Called directly instead of through show(), so that the status the batch ends with can be
        // read. An empty result, meaning that the window stays, becomes -1 below.
        const std::optional<int> result = m_window->FormShow();
        QCOMPARE(result.value_or(-1), status);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_window->windowTitle(), u"Plexa Verir2ERUDUDOV 4 KonverterII V2025"_s);
        if (status == 0) {
            QVERIFY(m_boxes.isEmpty());
            // With no OutDir on the command line the batch saves beside the workbook, in a folder
            // named after it: Preisliste.xlsx gives Preisliste.xlsx.zurezere.
            QVERIFY(QFile::exists(m_workbook + u".zurezere/ZUREZERE.001"_s));
        } else {
            QCOMPARE(m_boxes.size(), 1);
            // What is wrong, then the usage.
            QVERIFY(m_boxes[0].text.startsWith(
                u"Die Datei MapFile=%1 gibt es nicht.\nFalsche Commandline Parameter!\n"_s.arg(
                    QDir::toNativeSeparators(m_dir->filePath(u"m.txt"_s)))));
            QVERIFY(m_boxes[0].text.endsWith(u"\n MapFile="_s + m_dir->filePath(u"m.txt"_s)));
            // The value from the command line is kept although its file is missing, so the user
            // can go on from it in the window.
            QCOMPARE(m_window->run().standing().MapFile, m_dir->filePath(u"m.txt"_s));
            QVERIFY(!m_window->busy());
        }
    }

    // A batch in the window shows its messages in boxes and also writes them to standard error,
    // as the batch without a display does, so that a script that started it can read them.
    void batchMessagesAlsoGoToStandardError()
    {
        // The save fails: a file stands where the output folder's parent should be.
        QFile(m_workbook).open(QIODevice::WriteOnly);
        const QString inTheWay = m_dir->filePath(u"datei"_s);
        zz::test::WriteFile(inTheWay, "x");
        const QString caught = m_dir->filePath(u"stderr.txt"_s);
        // Standard error caught in a file through its descriptor, as a caller's redirection does.
#ifdef Q_OS_WIN
        const auto dup = ::_dup;
        const auto dup2 = ::_dup2;
        const auto close = ::_close;
        // QString::utf16() gives 16-bit units, the size of wchar_t on Windows, so the cast only
        // changes the type. The temporary string lives until the call has returned.
        const int file = ::_wopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(caught).utf16()),
                                  _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
        constexpr int ErrorDescriptor = 2;
#else
        // The local names let the lines after the #endif be the same on both systems.
        const auto dup = ::dup;
        const auto dup2 = ::dup2;
        const auto close = ::close;
        const int file = ::open(QFile::encodeName(caught).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        constexpr int ErrorDescriptor = STDERR_FILENO;
#endif
        QVERIFY(file >= 0);
        // Empties what is still buffered for the real standard error; otherwise it would end up in
        // the file and be taken for the window's message.
        std::fflush(stderr);
        // A second descriptor for the real standard error, needed to bring it back. From the
        // dup2() below until the one that restores it there must be no QVERIFY: a failing one
        // returns at once and would leave the rest of the test program writing into the file.
        const int saved = dup(ErrorDescriptor);
        QVERIFY(saved >= 0);
        dup2(file, ErrorDescriptor);
        close(file);
        m_window->setCommandLine({u"InFile="_s + m_workbook, u"OutDir="_s + inTheWay + u"/aus"_s});
        const std::optional<int> result = m_window->FormShow();
        // Flushed while the descriptor still points to the file, so that the message arrives there
        // and not on the real standard error.
        std::fflush(stderr);
        dup2(saved, ErrorDescriptor);
        close(saved);
        QCOMPARE(result.value_or(-1), 3);
        QCOMPARE(m_boxes.size(), 1);
        // (A Windows text stream ends its lines with CR LF.)
        const QString written =
            zz::platform::StreamText(zz::test::ReadFile(caught)).replace(u"\r\n"_s, u"\n"_s);
        QVERIFY2(m_boxes[0].text.startsWith(u"Excel konnte nicht gestartet werden!\n"_s),
                 qPrintable(m_boxes[0].text));
        // Standard error carries the box's text with the workbook's path and a colon in front and
        // a line end behind, so a script can tell which workbook the message is about.
        QVERIFY2(written.contains(QDir::toNativeSeparators(m_workbook) + u": "_s + m_boxes[0].text + u'\n'),
                 qPrintable(written));
    }

    void shortcuts_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("action");
        QTest::newRow("Ctrl+O opens") << QKeySequence(u"Ctrl+O"_s) << u"P1"_s;
        QTest::newRow("Ctrl+S saves") << QKeySequence(u"Ctrl+S"_s) << u"P2"_s;
        QTest::newRow("Ctrl+E settings") << QKeySequence(u"Ctrl+E"_s) << u"Einstellungen1"_s;
        QTest::newRow("Ctrl+F4 ends") << QKeySequence(u"Ctrl+F4"_s) << u"Beenden1"_s;
    }

    // Presses one shortcut and then checks the effect of every command, so that a key which also
    // triggers a second command fails its row. The key event reaches a shortcut only in an active
    // window, hence the wait.
    void shortcuts()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, action);
        QCOMPARE(child<QAction>(action)->shortcut(), keys);
        int settingsShown = 0;
        m_window->setSettingsCommand([&] { ++settingsShown; });
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        if (action == u"P2"_s) {
            // Pressed first with no result in the window: the action is disabled then, so no
            // folder may be asked for. After OpenWorkbook() the same key must ask exactly once.
            QTest::keySequence(m_window.get(), keys); // nothing to save yet
            QCOMPARE(m_folderDialogs, 0);
            m_window->OpenWorkbook(m_workbook);
        }
        QTest::keySequence(m_window.get(), keys);
        QCOMPARE(m_openDialogs, action == u"P1"_s ? 1 : 0);
        QCOMPARE(m_folderDialogs, action == u"P2"_s ? 1 : 0);
        QCOMPARE(settingsShown, action == u"Einstellungen1"_s ? 1 : 0);
        QCOMPARE(m_window->isVisible(), action != u"Beenden1"_s);
    }

    // The way of the open button: the replaced dialog returns m_workbook, the fake factory
    // supplies its cells, and the run's lines appear in the views. The time varies from run to
    // run, so only its form is checked, such as "12 ms".
    void successfulRun()
    {
        m_window->show();
        child<QPushButton>(u"But1"_s)->click();
        QVERIFY(saveEnabled());
        QCOMPARE(rows(u"Data"_s), m_window->run().views().Data.count());
        QVERIFY(rows(u"Data"_s) > 1);
        QCOMPARE(row(u"Waren"_s, 0), m_window->run().views().Waren.line(0));
        QCOMPARE(child<QLabel>(u"StatusPanel1"_s)->text(),
                 u"Tabelle: "_s + QDir::toNativeSeparators(m_workbook));
        QVERIFY2(
            QRegularExpression(u"^\\d+ ms$"_s).match(child<QLabel>(u"StatusPanel0"_s)->text()).hasMatch(),
            qPrintable(child<QLabel>(u"StatusPanel0"_s)->text()));
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(m_folderDialogs, 0); // no automatic save unless the settings say so
    }

    void rejectedRun()
    {
        rejected();
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        QVERIFY(!saveEnabled());
        QCOMPARE(m_boxes.size(), 2); // the missing column, then the run's own message
        QCOMPARE(m_boxes.last().text, u"Fehler beim Konvertieren"_s);
        QCOMPARE(m_boxes.last().caption, u"Plexa Verir2ERUDUDOV 4 Konverter 2024"_s);
        // The last line of the error view names the workbook with the path as it was given, not in
        // the system's notation.
        QCOMPARE(row(u"RichEdit_Error"_s, rows(u"RichEdit_Error"_s) - 1),
                 u"Info Ungültige Tabelle: "_s + m_workbook);
    }

    void workbookThatCannotBeOpened()
    {
        m_book.failOpen = true;
        // Switched on so that the zero folder dialogs at the end mean something: without it there
        // would be no automatic save to prevent.
        m_settings->values().AutomatischSpeichern = true;
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(m_boxes[0].text.contains(m_workbook), qPrintable(m_boxes[0].text));
        QVERIFY(!saveEnabled());
        QCOMPARE(m_folderDialogs, 0); // an error ends the command before the automatic save
        QVERIFY(m_window->isVisible());
    }

    // The question comes only when the folder holds ZUREZERE.001; No writes and deletes nothing.
    void saveQuestion_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        // The first two rows answer No although no question is expected. If one were asked after
        // all, nothing would be written and the row would fail twice, on the number of boxes and
        // on the missing file.
        QTest::newRow("empty folder") << QString() << QMessageBox::No << false << true;
        QTest::newRow("only ZUREZERE.WRG: replaced without a question")
            << u"ZUREZERE.WRG"_s << QMessageBox::No << false << true;
        QTest::newRow("ZUREZERE.001, answer Yes") << u"ZUREZERE.001"_s << QMessageBox::Yes << true << true;
        QTest::newRow("ZUREZERE.001, answer No") << u"ZUREZERE.001"_s << QMessageBox::No << true << false;
    }

    void saveQuestion()
    {
        QFETCH(QString, existing);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        QDir().mkpath(m_folder);
        if (!existing.isEmpty()) {
            WriteFile(m_folder + u'/' + existing, "alt");
        }
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        m_answer = answer;
        // A QVERIFY that fails in here leaves only the callback, but the test is still marked as
        // failed.
        m_duringBox = [this] { QVERIFY(m_window->busy()); }; // no command acts during the question
        child<QPushButton>(u"But3"_s)->click();
        QCOMPARE(m_folderDialogs, 1);
        QCOMPARE(m_boxes.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_boxes[0].caption, u"Warnung"_s);
            QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
            QCOMPARE(m_boxes[0].text, u"In diesem Verzeichnis sind bereits Dateien vorhanden!\n"_s +
                                          QDir::toNativeSeparators(m_folder) +
                                          u"\nSollen diese überschreiben werden?"_s);
        }
        QCOMPARE(QFile::exists(m_folder + u"/ZUREZERE_Preisliste.xlsx.zip"_s), written);
        if (!existing.isEmpty()) {
            QVERIFY(QFile::exists(m_folder + u'/' + existing));
            // The old file holds "alt". After Yes it has new content, so the comparison is false
            // and written is true; after No it is untouched, so the comparison is true and written
            // is false.
            QCOMPARE(ReadFile(m_folder + u'/' + existing) == "alt", !written);
        }
        QVERIFY(saveEnabled()); // saving leaves the state as it was
    }

    // The automatic save follows an accepted run only: a rejected table leaves nothing to save.
    void automaticSave_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted table") << true;
        QTest::newRow("rejected table") << false;
    }

    void automaticSave()
    {
        QFETCH(bool, accept);
        if (!accept)
            rejected();
        m_settings->values().AutomatischSpeichern = true;
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        QCOMPARE(m_folderDialogs, accept ? 1 : 0);
        QCOMPARE(QFile::exists(m_folder + u"/ZUREZERE.001"_s), accept);
        QCOMPARE(saveEnabled(), accept);
        // Called directly, because a click on a disabled button would not reach the command at
        // all. With an accepted table this is the second save, after the automatic one, so the
        // folder dialog has been asked twice; with a rejected table it has not been asked.
        m_window->But3Click(); // the save command does nothing until a run succeeds
        QCOMPARE(m_folderDialogs, accept ? 2 : 0);
    }

    // While a run waits in a message box, no command of the window acts.
    void commandsBlockedDuringRun()
    {
        // A rejected table is the means to get a message box, and so a moment in which the run is
        // waiting.
        rejected();
        int settingsShown = 0;
        m_window->setSettingsCommand([&] { ++settingsShown; });
        m_window->show();
        bool checked = false;
        // Runs inside OpenWorkbook() below, so the local variables it refers to are still alive.
        // The rejected run shows two boxes, but the callback works in the first one only.
        m_duringBox = [&] {
            checked = true;
            QVERIFY(m_window->busy());
            for (const QString& name : {u"P1"_s, u"P2"_s, u"Einstellungen1"_s, u"Beenden1"_s})
                QVERIFY(!child<QAction>(name)->isEnabled());
            QVERIFY(!child<QPushButton>(u"But1"_s)->isEnabled());
            QVERIFY(!child<QPushButton>(u"BitBtn4"_s)->isEnabled());
            // The commands are called past their disabled buttons and actions, because each must
            // itself refuse while a run is going on. The inner OpenWorkbook() must return without
            // a second run.
            m_window->But1Click();
            m_window->But3Click();
            m_window->Einstellungen1Click();
            m_window->OpenWorkbook(m_workbook);
            QVERIFY(!m_window->close());
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(m_workbook)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_window.get(), &enter);
            QVERIFY(!enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_window.get(), &drop);
            // A dropped file is opened later, from the event loop, so the loop has to turn here
            // before the counts below can show that the drop did nothing.
            QCoreApplication::processEvents();
        };
        m_window->OpenWorkbook(m_workbook);
        // Without this check the test would pass even if no box had appeared and nothing in the
        // callback had been tried.
        QVERIFY(checked);
        QCOMPARE(m_openDialogs, 0);
        QCOMPARE(m_folderDialogs, 0);
        QCOMPARE(settingsShown, 0);
        // One cell source was created, the one of the outer run; a second would mean that a
        // command inside the box had started another.
        QCOMPARE(m_book.created, 1);
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->busy());
        QVERIFY(child<QAction>(u"P1"_s)->isEnabled());
    }

    void droppedWorkbookIsOpened()
    {
        // A drop is refused when the file does not exist, so an empty one is created. Its content
        // does not matter, as the cells come from m_book.
        WriteFile(m_workbook, {});
        m_window->show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_workbook)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &drop);
        // The drop handler returns before the workbook is opened, so the result has to be waited
        // for.
        QTRY_VERIFY(saveEnabled());
        QCOMPARE(m_window->run().values().InFile, m_workbook);
    }

    // A start from the desktop with a workbook: the window appears and converts it as the open
    // command does, never as a batch; the first show also runs when main() called it before.
    void startWorkbookOpensInWindow_data()
    {
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<bool>("firstShowBefore");
        QTest::newRow("no automatic save: converted, nothing written") << false << false;
        QTest::newRow("automatic save: the folder chooser is asked") << true << false;
        QTest::newRow("first show handled before the window appears") << false << true;
    }

    void startWorkbookOpensInWindow()
    {
        QFETCH(bool, autoSave);
        QFETCH(bool, firstShowBefore);
        WriteFile(m_workbook, {});
        m_settings->values().AutomatischSpeichern = autoSave;
        m_window->setStartWorkbook(m_workbook);
        if (firstShowBefore)
            QVERIFY(!m_window->FormShow());
        // Setting the workbook, and even handling the first show early, must not start the run:
        // its messages and the folder dialog need a visible window behind them.
        QCOMPARE(m_window->run().values().InFile, QString()); // not before the window is up
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(saveEnabled());
        QCOMPARE(m_window->run().values().InFile, m_workbook);
        QVERIFY(m_window->isVisible());
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(m_folderDialogs, autoSave ? 1 : 0);
        QCOMPARE(QFile::exists(m_folder + u"/ZUREZERE.001"_s), autoSave);
        QVERIFY(!QFileInfo::exists(m_workbook + u".zurezere"_s)); // no batch save beside the workbook

        // Opened once: a later show converts nothing again.
        m_window->hide();
        m_window->show();
        // Gives an opening that the second show might have queued the time to run, so that the
        // unchanged count really shows that there was none.
        QTest::qWait(20);
        QCOMPARE(m_folderDialogs, autoSave ? 1 : 0);
    }

    // Long lines are not cut: the view scrolls sideways to their end.
    void longLinesScrollSideways()
    {
        // Sixty repeats of a six-letter piece make 360 characters, far wider than the window of
        // 400 pixels set below.
        m_book.rows = {Headings, {u"A-1"_s, u"Bügel "_s.repeated(60), u"Gruppe"_s}};
        m_window->resize(400, 300);
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        auto* view = child<QListView>(u"Data"_s);
        // Only the page in front is laid out at its real size, so the tab is changed and the
        // events are processed before any width is measured.
        child<QTabWidget>(u"AdvSmoothTabPager1"_s)->setCurrentWidget(view);
        QCoreApplication::processEvents();
        int widest = 0;
        for (int i = 0; i < rows(u"Data"_s); ++i)
            widest = std::max(widest, view->fontMetrics().horizontalAdvance(row(u"Data"_s, i)));
        QVERIFY(widest > view->viewport()->width());
        // The scroll bar's maximum plus the visible width is the rightmost point that can be
        // reached. For a line of 2000 pixels in a view 380 wide the maximum must be at least 1620.
        QVERIFY2(view->horizontalScrollBar()->maximum() + view->viewport()->width() >= widest,
                 qPrintable(QString::number(view->horizontalScrollBar()->maximum())));
    }

    // Qt's own texts follow the system language: German buttons and key names for a German
    // locale, Qt's English without a catalogue.
    void overwriteQuestionButtons_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("German system: Ja and Nein, Strg+O")
            << QLocale(QLocale::German, QLocale::Germany) << QStringList{u"Ja"_s, u"Nein"_s} << u"Strg+O"_s;
        QTest::newRow("C locale: no catalogue, Qt's English")
            << QLocale::c() << QStringList{u"No"_s, u"Yes"_s} << u"Ctrl+O"_s;
    }

    void overwriteQuestionButtons()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, buttons);
        QFETCH(QString, shortcut);
        // Kept until the end of the test: a QTranslator that is destroyed is taken out of the
        // application, and the texts would be Qt's English again when the box opens. Null is
        // expected for the C locale; for German it means that the catalogue is not installed, and
        // the row is skipped.
        const std::unique_ptr<QTranslator> texts = InstallStandardTexts(locale);
        if (locale.language() == QLocale::German && !texts)
            QSKIP("Qt's German catalogue qtbase_de.qm is not installed (Debian: qt6-translations-l10n)");
        QCOMPARE(child<QAction>(u"P1"_s)->shortcut().toString(QKeySequence::NativeText), shortcut);

        QDir().mkpath(m_folder);
        WriteFile(m_folder + u"/ZUREZERE.001"_s, "alt");
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        MessageBox::setAnswererForTesting(nullptr); // the real box
        QStringList shown;
        QString caption;
        QTimer answer;
        // The real box runs its own event loop inside the click below, so the test can reach it
        // only from a timer. The timer fires every 20 ms and does nothing until the box is the
        // active modal widget, then stops itself before it presses No.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            answer.stop();
            shown = ButtonTexts(*box);
            caption = box->windowTitle();
            // Found by its role and not by its text, so the same line works in both languages.
            box->button(QMessageBox::No)->click();
        });
        answer.start(20);
        child<QPushButton>(u"But3"_s)->click();
        QCOMPARE(caption, u"Warnung"_s);
        QCOMPARE(shown, buttons);
        QVERIFY(!QFile::exists(m_folder + u"/ZUREZERE_Preisliste.xlsx.zip"_s)); // No: nothing written
    }

    // A box breaks its text at every CR, CR LF and LF, as the system's boxes do; a list of
    // missing headings separated by CR shows one name a line.
    void boxBreaksLinesAtCarriageReturns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR between names")
            << u"Tabelle enthält fehlende notwendige Kopfdaten! \rArtikel-Nr.\rBezeichnung1"_s
            << u"Tabelle enthält fehlende notwendige Kopfdaten! \nArtikel-Nr.\nBezeichnung1"_s;
        QTest::newRow("CR LF is one break, LF stays") << u"a\r\nb\nc"_s << u"a\nb\nc"_s;
        // The pair that counts as one break is CR followed by LF. In the opposite order the two
        // are separate, so an empty line stands between a and b.
        QTest::newRow("LF CR are two breaks") << u"a\n\rb"_s << u"a\n\nb"_s;
    }

    void boxBreaksLinesAtCarriageReturns()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        MessageBox::setAnswererForTesting(nullptr); // the real box
        QString seen;
        // MessageBox::show() below returns only after the box is closed, so this timer reads the
        // text and then presses OK from inside the box's event loop.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            answer.stop();
            seen = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        answer.start(20);
        MessageBox::show(nullptr, QMessageBox::Information, u"Titel"_s, text);
        QCOMPARE(seen, shown);
    }

    // A break inside a line shows as a mark, so the line stays one row and covers no other; the
    // line itself (what is copied and saved) keeps its breaks.
    void breaksInsideLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        // Taken from the model, so the rows hold for whatever character the mark is.
        const QString mark(LineListModel::BreakMark);
        QTest::newRow("no break: as it is") << u"Info: A  B"_s << u"Info: A  B"_s;
        QTest::newRow("CR between names") << u"MAP:\rArtikel-Nr.\rBezeichnung1"_s
                                          << u"MAP:"_s + mark + u"Artikel-Nr."_s + mark + u"Bezeichnung1"_s;
        QTest::newRow("CR LF is one break") << u"a\r\nb"_s << u"a"_s + mark + u"b"_s;
        QTest::newRow("LF CR are two breaks") << u"a\n\rb"_s << u"a"_s + mark + mark + u"b"_s;
        QTest::newRow("break at the end") << u"a\n"_s << u"a"_s + mark;
        QTest::newRow("Unicode line and paragraph separators")
            << u"a\u2028b\u2029c"_s << u"a"_s + mark + u"b"_s + mark + u"c"_s;
        QTest::newRow("tab stays") << u"a\tb"_s << u"a\tb"_s;
    }

    void breaksInsideLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(LineListModel::DisplayText(line), shown);
    }

    void messageWithBreaksIsReadable()
    {
        rejected();
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        auto* view = qobject_cast<LineView*>(child<QListView>(u"RichEdit_Error"_s));
        const LineList& errors = m_window->run().views().RichEdit_Error;
        int row = -1;
        // Looks for the message about the missing headings, the line in the error view that holds
        // breaks. Its position depends on how many messages come before it, so it is found by its
        // beginning; of several the last one is used.
        for (int i = 0; i < errors.count(); ++i) {
            if (errors.line(i).startsWith(u"Start Intelly MAP:"_s))
                row = i;
        }
        QVERIFY(row >= 0);
        // Makes sure that the line really has a break in it. Without one the checks of the display
        // text below would pass without proving anything.
        QVERIFY(errors.line(row).contains(u'\r'));
        const QModelIndex index = view->model()->index(row, 0);
        const QString shown = index.data(Qt::DisplayRole).toString();
        QVERIFY2(!shown.contains(u'\r') && !shown.contains(u'\n'), qPrintable(shown));
        QVERIFY(shown.contains(LineListModel::BreakMark));
        // The display role gives the text with marks, the edit role the line unchanged. Code that
        // needs the real line must ask for the edit role.
        QCOMPARE(index.data(Qt::EditRole).toString(), errors.line(row));
        // One text row high, as every other line: nothing is drawn over the next line.
        QStyleOptionViewItem option;
        option.initFrom(view);
        QVERIFY(view->itemDelegate()->sizeHint(option, index).height() <=
                view->visualRect(view->model()->index(0, 0)).height());
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        // Copied text gets LF for each CR, so that the names stand on lines of their own where
        // they are pasted.
        QCOMPARE(view->selectedText(), QString(errors.line(row)).replace(u'\r', u'\n'));
    }

    void contextMenuCopiesAndSelects()
    {
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        auto* view = qobject_cast<LineView*>(child<QListView>(u"Data"_s));
        QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList captions;
        for (QAction* action : view->actions())
            captions.append(action->text());
        // The extra parentheses keep the comma inside the braces from being read as the end of a
        // macro argument.
        QCOMPARE(captions, (QStringList{u"Kopieren"_s, u"Alles auswählen"_s}));
        QAction* copy = view->actions().at(0);
        QVERIFY(!copy->isEnabled()); // nothing selected yet
        // Puts a known other text on the clipboard, so the comparison at the end cannot succeed
        // with what an earlier test left there.
        QGuiApplication::clipboard()->setText(u"vorher"_s);
        view->actions().at(1)->trigger();
        QVERIFY(copy->isEnabled());
        copy->trigger();
        QStringList expected;
        for (qsizetype i = 0; i < m_window->run().views().Data.count(); ++i)
            expected.append(m_window->run().views().Data.line(i));
        QCOMPARE(QGuiApplication::clipboard()->text(), expected.join(u'\n'));
    }

    // Each tab's badge counts what the tab is named after (articles, product groups, prices,
    // discount groups; every message), the hidden discount view included, with the number of lines
    // in its tooltip, and follows a new run.
    void badgesCountRecords_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("messages: every line") << u"RichEdit_Error"_s << QString();
        QTest::newRow("product groups: the S records") << u"Waren"_s << u"S;"_s;
        QTest::newRow("articles: the A records") << u"Data"_s << u"A;"_s;
        QTest::newRow("prices: the P records") << u"Preise"_s << u"P;"_s;
        QTest::newRow("discount groups: the R records") << u"Rabatte"_s << u"R;"_s;
    }

    // Compares each badge and its tooltip with a count made anew from the view's model, in three
    // states: before a run, after 1200 articles and after a run with one article. The last shows
    // that the numbers also go down again.
    void badgesCountRecords()
    {
        QFETCH(QString, view);
        QFETCH(QString, prefix);
        const QLocale german(QLocale::German, QLocale::Germany);
        // German grouping puts a point between the thousands, so 1200 is shown as 1.200. With the
        // default locale of the machine the texts would differ from place to place.
        const DefaultLocaleGuard locale(german);
        auto* badge = child<QLabel>(u"Badge"_s + view);
        auto* model = child<QListView>(view)->model();
        auto lines = [&] { return model->rowCount(); };
        // Functions and not values, because the model gets new rows with each run and must be
        // counted again after it. The kind of a record is the beginning of its line, read through
        // the edit role so that no break mark can interfere.
        auto records = [&] {
            int n = 0;
            for (int row = 0; row < model->rowCount(); ++row)
                n += model->index(row, 0).data(Qt::EditRole).toString().startsWith(prefix) ? 1 : 0;
            return n;
        };
        auto tip = [&] { return german.toString(lines()) + (lines() == 1 ? u" Zeile"_s : u" Zeilen"_s); };
        m_window->show();
        QCOMPARE(badge->text(), german.toString(records()));
        m_book.rows = {Headings};
        // The remainder of i by 3 spreads the articles over three product groups, so the badges of
        // articles and of groups must show different numbers.
        for (int i = 0; i < 1200; ++i)
            m_book.rows.push_back({u"A-%1"_s.arg(i), u"Bügel"_s, u"Gruppe %1"_s.arg(i % 3)});
        m_window->OpenWorkbook(m_workbook);
        QCOMPARE(badge->text(), german.toString(records()));
        QCOMPARE(badge->toolTip(), tip());
        if (view == u"Data"_s) {
            QCOMPARE(badge->text(), u"1.200"_s); // one A record an article
            // An article gives more than its one A record, so a badge that counted lines would
            // show a higher number than 1.200 and fail the check before this one.
            QVERIFY(lines() > 1200);
        }
        // The tab grew with its badge: the badge stays inside its own tab.
        auto* tabs = child<QTabWidget>(u"AdvSmoothTabPager1"_s);
        const int tab = tabs->indexOf(child<QListView>(view));
        // The discount tab is hidden and has no place in the tab bar that its badge could be
        // measured against.
        if (tabs->isTabVisible(tab)) {
            QCoreApplication::processEvents();
            QVERIFY(tabs->tabBar()->tabRect(tab).contains(badge->geometry()));
        }
        accepted();
        m_window->OpenWorkbook(m_workbook);
        QCOMPARE(badge->text(), german.toString(records()));
        QCOMPARE(badge->toolTip(), tip());
    }

    // The error view shows beside each message from an article its row and article number, can
    // show the errors alone, and names the mapping file the run used.
    void errorViewShowsRowsAndFiltersErrors()
    {
        // A fourth column with prices, where the word "zwölf" cannot be read as a number and gives
        // one error. The headings are row 1, A-1 is row 2 and A-2 is row 3, so the error must be
        // marked "Zeile 3 · A-2".
        m_book.rows = {{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s, u"Listenpreis"_s},
                       {u"A-1"_s, u"Gut"_s, u"Gruppe"_s, u"1"_s},
                       {u"A-2"_s, u"Falsch"_s, u"Gruppe"_s, u"zwölf"_s}};
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        auto* view = child<QListView>(u"RichEdit_Error"_s);
        QAbstractItemModel* model = view->model();
        const int all = model->rowCount();
        QStringList origins;
        for (int i = 0; i < all; ++i) {
            const QString origin = model->index(i, 0).data(LineListModel::OriginRole).toString();
            // Only messages that come from an article have an origin. General hints must have
            // none, so they are checked on the way while the origins of the errors are collected.
            if (model->index(i, 0).data().toString().startsWith(u"Error"_s))
                origins.append(origin);
            else if (model->index(i, 0).data().toString().startsWith(u"Hinweis"_s))
                QCOMPARE(origin, QString());
        }
        QCOMPARE(origins, QStringList{u"Zeile 3 · A-2"_s});
        QCOMPARE(child<QLabel>(u"MappingDateiInfo"_s)->text(), u"Ohne Mapping-Datei"_s);
        const QString badge = child<QLabel>(u"BadgeRichEdit_Error"_s)->text();

        auto* only = child<QCheckBox>(u"CB_NurFehler"_s);
        only->setChecked(true);
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(model->index(0, 0).data().toString().startsWith(u"Error Money"_s));
        QCOMPARE(model->index(0, 0).data(LineListModel::OriginRole).toString(), u"Zeile 3 · A-2"_s);
        // The filter changes what the view lists but not the badge, which goes on counting every
        // message of the run.
        QCOMPARE(child<QLabel>(u"BadgeRichEdit_Error"_s)->text(), badge); // still every message
        // The filter stays for the next run, and the view still shows only its errors.
        m_window->OpenWorkbook(m_workbook);
        QCOMPARE(model->rowCount(), 1);
        only->setChecked(false);
        QCOMPARE(model->rowCount(), all);
        // Painting the column does not change what is copied: the message as worded.
        QVERIFY(view->grab().width() > 0);
        view->selectAll();
        QVERIFY(!static_cast<LineView*>(view)->selectedText().contains(u"Zeile 3"_s));
    }

    // After a save the status bar names the folder and the number of files; the chooser starts
    // in the workbook's folder, then in the folder saved to last.
    void savingSaysWhatItDid()
    {
        QStringList starts;
        // Replaces the folder dialog set in init(), in order to note where the dialog would start
        // at the moment it is asked for. The value changes with each save, so it cannot be read
        // afterwards, and m_folderDialogs does not count in this test.
        FileChooser::setDirectoryAnswererForTesting([this, &starts](const QString&) {
            starts.append(m_window->saveStartFolder());
            return m_folder;
        });
        m_window->show();
        QCOMPARE(m_window->saveStartFolder(), QString());
        m_window->OpenWorkbook(m_workbook);
        child<QPushButton>(u"But3"_s)->click();
        const QStringList written = QDir(m_folder).entryList(QDir::Files);
        QCOMPARE(
            child<QLabel>(u"StatusPanel1"_s)->text(),
            u"%1 Dateien gespeichert in %2"_s.arg(written.size()).arg(QDir::toNativeSeparators(m_folder)));
        QVERIFY2(written.size() >= 4, qPrintable(written.join(u' ')));
        const QString time = child<QLabel>(u"StatusPanel0"_s)->text();
        QVERIFY2(QRegularExpression(u"^Gespeichert in \\d+ ms$"_s).match(time).hasMatch(), qPrintable(time));

        // "Nein" to the overwrite question: the status no longer claims the files of the save before.
        m_answer = QMessageBox::No;
        child<QPushButton>(u"But3"_s)->click();
        QCOMPARE(child<QLabel>(u"StatusPanel1"_s)->text(),
                 u"Nicht gespeichert: die Dateien in %1 bleiben, wie sie waren"_s.arg(
                     QDir::toNativeSeparators(m_folder)));
        QCOMPARE(child<QLabel>(u"StatusPanel0"_s)->text(), QString());
        m_answer = QMessageBox::Ok;

        m_folder = m_dir->filePath(u"zweiter Ordner"_s);
        child<QPushButton>(u"But3"_s)->click();
        m_window->OpenWorkbook(m_workbook);
        child<QPushButton>(u"But3"_s)->click();
        // Four saves, four starting folders: the workbook's folder at first; then "out", saved to
        // before; "out" again, from where the second folder is chosen; and that second folder at
        // last. Opening the workbook again before the fourth save does not lead back to the
        // workbook's folder.
        QCOMPARE(starts, (QStringList{m_dir->path(), m_dir->filePath(u"out"_s), m_dir->filePath(u"out"_s),
                                      m_folder}));
    }

    // Only the kinds of the open dialog are opened; anything else gets a message and the result
    // shown before stays as it was.
    void droppedFiles_data()
    {
        // A minus sign in front marks a file that is not created. Both marks are removed wherever
        // they stand in the name, so no name in these rows may contain a minus sign of its own.
        QTest::addColumn<QStringList>("names"); // files in the temporary folder; "/" marks a folder
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("cause");
        QTest::newRow("workbook .xlsx is opened") << QStringList{u"Neu.xlsx"_s} << true << QString();
        QTest::newRow("upper-case .XLSM is opened") << QStringList{u"NEU.XLSM"_s} << true << QString();
        QTest::newRow("text file gets a message")
            << QStringList{u"Liste.pdf"_s} << false << u"Geöffnet werden nur Excel Dateien (*.XL*)"_s;
        QTest::newRow("file without suffix gets a message")
            << QStringList{u"Liste"_s} << false << u"Geöffnet werden nur Excel Dateien"_s;
        QTest::newRow("folder gets a message") << QStringList{u"Ordner.xlsx/"_s} << false << u"Ordner"_s;
        QTest::newRow("two workbooks get a message")
            << QStringList{u"A.xlsx"_s, u"B.xlsx"_s} << false << u"nur eine Tabelle auf einmal"_s;
        QTest::newRow("missing file gets a message")
            << QStringList{u"-Weg.xlsx"_s} << false << u"nicht vorhanden"_s;
    }

    void droppedFiles()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, opened);
        QFETCH(QString, cause);
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        const qsizetype before = m_window->run().views().Data.count();
        QVERIFY(saveEnabled());
        // Added after the first run, so that a workbook really read again shows more lines than
        // before, and a refused one leaves the old number.
        m_book.rows.push_back({u"A-2"_s, u"Zweiter"_s, u"Gruppe"_s});

        QList<QUrl> urls;
        for (QString name : names) {
            const bool missing = name.startsWith(u'-');
            const bool folder = name.endsWith(u'/');
            name.remove(u'-').remove(u'/');
            const QString path = m_dir->filePath(name);
            if (folder)
                QDir().mkpath(path);
            else if (!missing)
                WriteFile(path, "PK\x03\x04");
            urls.append(QUrl::fromLocalFile(path));
        }
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QVERIFY(enter.isAccepted()); // any file, so that the drop can say what is wrong
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &drop);
        // The answer to the drop itself is given at once, while opening the workbook or showing
        // the message comes later from the event loop; hence the waiting checks in both branches.
        QCOMPARE(drop.isAccepted(), opened);
        if (opened) {
            QTRY_COMPARE(m_window->run().values().InFile, urls.first().toLocalFile());
            QVERIFY(m_window->run().views().Data.count() > before); // the new article is there
            QVERIFY(m_boxes.isEmpty());
        } else {
            QTRY_COMPARE(m_boxes.size(), 1);
            QCOMPARE(m_boxes[0].caption, u"Plexa Verir2ERUDUDOV 4 Konverter 2024"_s);
            QVERIFY2(m_boxes[0].text.contains(cause), qPrintable(m_boxes[0].text));
            if (names.size() == 1)
                QVERIFY2(m_boxes[0].text.contains(QDir::toNativeSeparators(urls.first().toLocalFile())),
                         qPrintable(m_boxes[0].text));
            QCOMPARE(m_window->run().values().InFile, m_workbook);
            QCOMPARE(m_window->run().views().Data.count(), before);
            QVERIFY(saveEnabled());
        }
    }

    // While LibreOffice reads a workbook the window names it and stays responsive; closing the
    // window then ends LibreOffice with what it started and removes its folders.
    void closingWhileLibreOfficeReads_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the window's close box") << u"close"_s;
        QTest::newRow("the button Beenden") << u"BitBtn4"_s;
        QTest::newRow("the menu item Beenden") << u"Beenden1"_s;
    }

    // Puts a script in the place of LibreOffice, starts a run that would wait for it for a minute,
    // and closes the window from a timer in the middle of that wait. OpenWorkbook() must then
    // return early, and neither processes nor folders may be left.
    void closingWhileLibreOfficeReads()
    {
        QFETCH(QString, how);
#ifndef Q_OS_LINUX
        QSKIP("the stand-in for LibreOffice is a shell script, and its processes are looked up in /proc");
#endif
        // A stand-in for LibreOffice that starts a child of its own and never ends.
        const QString pidFile = m_dir->filePath(u"child.pid"_s);
        const QString argsFile = m_dir->filePath(u"args.txt"_s);
        const QString program = m_dir->filePath(u"soffice"_s);
        QFile::remove(pidFile);
        // The script writes its arguments one per line, starts a sleep of 60 seconds in the
        // background, notes that process's number and waits for it. The child is the point: ending
        // the script alone would leave the sleep running.
        WriteFile(program, u"#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nsleep 60 &\necho $! > '%2'\nwait\n"_s
                               .arg(argsFile, pidFile)
                               .toUtf8());
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("ZUREZERE_SOFFICE", QFile::encodeName(program));
        WriteFile(m_workbook, "PK\x03\x04");
        // Sends the run to LibreOffice instead of the built-in reader.
        m_settings->values().CB1InternenExcelReader = false;
        // The window from init() has the fake factory, which would never start a program, so a new
        // window with its own cell sources takes its place.
        m_window = std::make_unique<TForm_ZurezereMain>(*m_settings); // its own cell sources
        m_window->show();

        QString status;
        int ticks = 0;
        QTimer close;
        connect(&close, &QTimer::timeout, this, [&] {
            ++ticks; // the event loop turns during the wait
            const QString text = child<QLabel>(u"StatusPanel0"_s)->text();
            // Closes only when three things hold: the status names the workbook, the script has
            // started its child, and the timer has fired at least four times, about 80 ms in which
            // the window went on handling events.
            if (text.startsWith(u"LibreOffice liest Preisliste.xlsx"_s) && QFile::exists(pidFile) &&
                ticks > 3) {
                status = text;
                close.stop();
                QVERIFY(!child<QPushButton>(u"But1"_s)->isEnabled()); // no other command meanwhile
                if (how == u"BitBtn4"_s)
                    child<QPushButton>(how)->click();
                else if (how == u"Beenden1"_s)
                    child<QAction>(how)->trigger();
                else
                    QVERIFY(!m_window->close()); // taken as a request; the run ends first
            }
        });
        close.start(20);
        QElapsedTimer clock;
        clock.start();
        m_window->OpenWorkbook(m_workbook);
        qunsetenv("ZUREZERE_SOFFICE");
        // The child sleeps for 60 seconds, so a run that simply waited for it would be well over
        // this limit.
        QVERIFY2(clock.elapsed() < 30000, "the wait was not given up");
        QVERIFY2(!status.isEmpty(), "no status named the workbook");
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_boxes.isEmpty());

        const qint64 child = ReadFile(pidFile).trimmed().toLongLong();
        QVERIFY(child > 0);
        // A process that has been told to end may take a moment to go, so its disappearance is
        // waited for.
        QTRY_VERIFY(!ProcessRuns(child));
        const QStringList arguments = QString::fromUtf8(ReadFile(argsFile)).split(u'\n');
        const qsizetype outdir = arguments.indexOf(u"--outdir"_s);
        QVERIFY(outdir > 0);
        QVERIFY2(!QFileInfo::exists(arguments.at(outdir + 1)), qPrintable(arguments.at(outdir + 1)));
        const QString profile = arguments.first().section(u"file://"_s, 1);
        QVERIFY(!profile.isEmpty());
        QVERIFY2(!QFileInfo::exists(profile), qPrintable(profile));
    }

    // The discount tab stays hidden however the user steps through the tabs.
    void hiddenTabIsSkipped_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<int>("to");
        // The next index after Preise would be 4, the hidden tab, so the step has to go on to 0.
        // In the other direction the step back from 0 would reach 4 and has to go on to 3.
        QTest::newRow("Ctrl+Tab from Preise wraps to the errors")
            << 3 << QKeySequence(Qt::CTRL | Qt::Key_Tab) << 0;
        // Qt reports Tab pressed with Shift as the key Backtab, so the sequence has to be written
        // that way.
        QTest::newRow("Ctrl+Shift+Tab from the errors wraps to Preise")
            << 0 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab) << 3;
        QTest::newRow("Ctrl+Tab between shown tabs") << 1 << QKeySequence(Qt::CTRL | Qt::Key_Tab) << 2;
    }

    void hiddenTabIsSkipped()
    {
        QFETCH(int, from);
        QFETCH(QKeySequence, keys);
        QFETCH(int, to);
        auto* tabs = child<QTabWidget>(u"AdvSmoothTabPager1"_s);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        tabs->setCurrentIndex(from);
        // The keys are sent to the page and not to the tab bar, since that is where the focus is
        // when a user reads the lines.
        tabs->currentWidget()->setFocus();
        QTest::keySequence(tabs->currentWidget(), keys);
        QCOMPARE(tabs->currentIndex(), to);
        QVERIFY(tabs->isTabVisible(tabs->currentIndex()));
    }

    // The window fits a 1366 x 768 screen with a task bar, and can be made smaller than that.
    void windowFitsSmallScreen()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Measured with the window's frame, and therefore after the window is on the screen. Of
        // the 768 pixels 40 are kept for the task bar, which leaves 728 for the height.
        const QSize size = m_window->frameGeometry().size();
        QVERIFY2(size.width() <= 1366 && size.height() <= 768 - 40,
                 qPrintable(u"%1 x %2"_s.arg(size.width()).arg(size.height())));
        // The size the layout needs at least. If it were larger than the screen, the user could
        // not make the window fit, whatever its size at the start.
        const QSize smallest = m_window->minimumSizeHint();
        QVERIFY2(smallest.width() <= 1366 && smallest.height() <= 768 - 40,
                 qPrintable(u"%1 x %2"_s.arg(smallest.width()).arg(smallest.height())));
    }

    // Checks the text of the selection and the copy key, while contextMenuCopiesAndSelects() goes
    // through the menu's actions. Both expect the run's lines in their order, joined by LF with
    // none after the last.
    void selectedLinesAreCopied()
    {
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        auto* view = qobject_cast<LineView*>(child<QListView>(u"Data"_s));
        QVERIFY(view);
        view->selectAll();
        QStringList expected;
        for (qsizetype i = 0; i < m_window->run().views().Data.count(); ++i)
            expected.append(m_window->run().views().Data.line(i));
        QCOMPARE(view->selectedText(), expected.join(u'\n'));
        view->setFocus();
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected.join(u'\n'));
    }
};

} // namespace zz

// Creates the QApplication that widgets need and runs each test function once per data row. The
// moc file is included below because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(zz::TestF_ZurezereMain)
#include "TestF_ZurezereMain.moc"

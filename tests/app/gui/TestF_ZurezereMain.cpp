#include "app/gui/F_ZurezereMain.h"
#include "app/gui/FileChooser.h"
#include "app/gui/LineView.h"
#include "app/gui/MessageBox.h"
#include "import/FieldCatalogue.h"
#include "import/ImportTestSupport.h"
#include "settings/ZurezereSettings.h"
#include "testsupport/TestHelpers.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

const QStringList Headings{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s};

struct Shown {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

} // namespace

class TestF_ZurezereMain : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ZurezereSettings> m_settings;
    std::unique_ptr<TForm_ZurezereMain> m_window;
    test::FakeWorkbook m_book;
    QList<Shown> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
    std::function<void()> m_duringBox; // runs inside the next message box
    int m_openDialogs = 0;
    int m_folderDialogs = 0;
    QString m_workbook;
    QString m_folder;

    template <typename T> T* child(const QString& name) const
    {
        T* widget = m_window->findChild<T*>(name);
        if (!widget)
            qFatal("no child %s", qPrintable(name));
        return widget;
    }
    int rows(const QString& view) const { return child<QListView>(view)->model()->rowCount(); }
    QString row(const QString& view, int index) const
    {
        QAbstractItemModel* model = child<QListView>(view)->model();
        return model->data(model->index(index, 0)).toString();
    }
    bool saveEnabled() const
    {
        const bool button = child<QPushButton>(u"But3"_s)->isEnabled();
        const bool item = child<QAction>(u"P2"_s)->isEnabled();
        if (button != item)
            qFatal("save button and menu item disagree");
        return button;
    }

    void accepted() { m_book.rows = {Headings, {u"A-1"_s, u"Bügel"_s, u"Gruppe"_s}}; }
    void rejected() { m_book.rows = {{u"Nummer"_s}, {u"1"_s}}; }

private Q_SLOTS:
    void init()
    {
        InitExcelSpaltenNamen();
        m_dir = std::make_unique<QTemporaryDir>();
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
            if (auto during = std::exchange(m_duringBox, nullptr))
                during();
            return m_answer;
        });
        FileChooser::setOpenAnswererForTesting([this](const QString& title) {
            ++m_openDialogs;
            return title == FileChooser::OpenTitle ? m_workbook : QString();
        });
        FileChooser::setDirectoryAnswererForTesting([this](const QString&) {
            ++m_folderDialogs;
            return m_folder;
        });
        m_window = std::make_unique<TForm_ZurezereMain>(*m_settings);
        m_window->run().setCellSourceFactory(test::FakeFactory(m_book));
        m_window->reporter().setFieldMappingAnswererForTesting(
            [](const QStringList&, SpaltenIndexTable&) { return false; });
    }

    void cleanup()
    {
        m_window.reset();
        MessageBox::setAnswererForTesting(nullptr);
        FileChooser::setOpenAnswererForTesting(nullptr);
        FileChooser::setDirectoryAnswererForTesting(nullptr);
    }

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
        QVERIFY(!m_window->FormShow());
        QCOMPARE(rows(u"RichEdit_Error"_s), 2);
    }

    // With a display the batch runs in the first show, before the window appears; after the
    // usage message the window stays for interactive use with the values kept.
    void firstShowWithArguments_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("status"); // -1: the window stays open
        QTest::newRow("workbook converted and saved") << u"$BOOK"_s << 0;
        QTest::newRow("missing workbook: usage, window stays") << u"MapFile=$DIR/m.txt"_s << -1;
    }

    void firstShowWithArguments()
    {
        QFETCH(QString, argument);
        QFETCH(int, status);
        QFile(m_workbook).open(QIODevice::WriteOnly);
        m_window->setCommandLine(
            {argument.replace(u"$BOOK"_s, m_workbook).replace(u"$DIR"_s, m_dir->path())});
        const std::optional<int> result = m_window->FormShow();
        QCOMPARE(result.value_or(-1), status);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_window->windowTitle(), u"Plexa Verir2ERUDUDOV 4 KonverterII V2025"_s);
        if (status == 0) {
            QVERIFY(m_boxes.isEmpty());
            QVERIFY(QFile::exists(m_workbook + u".zurezere/ZUREZERE.001"_s));
        } else {
            QCOMPARE(m_boxes.size(), 1);
            QVERIFY(m_boxes[0].text.startsWith(u"Falsche Commandline Parameter!\n"_s));
            QVERIFY(m_boxes[0].text.endsWith(u"\n MapFile="_s + m_dir->filePath(u"m.txt"_s)));
            QCOMPARE(m_window->run().values().MapFile, m_dir->filePath(u"m.txt"_s));
            QVERIFY(!m_window->busy());
        }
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

    void successfulRun()
    {
        m_window->show();
        child<QPushButton>(u"But1"_s)->click();
        QVERIFY(saveEnabled());
        QCOMPARE(rows(u"Data"_s), m_window->run().views().Data.count());
        QVERIFY(rows(u"Data"_s) > 1);
        QCOMPARE(row(u"Waren"_s, 0), m_window->run().views().Waren.line(0));
        QCOMPARE(child<QLabel>(u"StatusPanel1"_s)->text(), u"Tabelle: "_s + m_workbook);
        QVERIFY(child<QLabel>(u"StatusPanel0"_s)->text().endsWith(u"ms  "_s));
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
        QCOMPARE(row(u"RichEdit_Error"_s, rows(u"RichEdit_Error"_s) - 1),
                 u"Info Ungültige Tabelle: "_s + m_workbook);
    }

    void workbookThatCannotBeOpened()
    {
        m_book.failOpen = true;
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
            QFile old(m_folder + u'/' + existing);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("alt");
        }
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        m_answer = answer;
        m_duringBox = [this] { QVERIFY(m_window->busy()); }; // no command acts during the question
        child<QPushButton>(u"But3"_s)->click();
        QCOMPARE(m_folderDialogs, 1);
        QCOMPARE(m_boxes.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_boxes[0].caption, u"Warnung"_s);
            QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
            QCOMPARE(
                m_boxes[0].text,
                u"In diesem Verzeichnis sind bereits Dateien vorhanden!\nSollen diese überschreiben werden?"_s);
        }
        QCOMPARE(QFile::exists(m_folder + u"/ZUREZERE_Preisliste.xlsx.zip"_s), written);
        if (!existing.isEmpty()) {
            QFile old(m_folder + u'/' + existing);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll() == "alt", !written);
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
        m_window->But3Click(); // the save command does nothing until a run succeeds
        QCOMPARE(m_folderDialogs, accept ? 2 : 0);
    }

    // While a run waits in a message box, no command of the window acts.
    void commandsBlockedDuringRun()
    {
        rejected();
        int settingsShown = 0;
        m_window->setSettingsCommand([&] { ++settingsShown; });
        m_window->show();
        bool checked = false;
        m_duringBox = [&] {
            checked = true;
            QVERIFY(m_window->busy());
            for (const QString& name : {u"P1"_s, u"P2"_s, u"Einstellungen1"_s, u"Beenden1"_s})
                QVERIFY(!child<QAction>(name)->isEnabled());
            QVERIFY(!child<QPushButton>(u"But1"_s)->isEnabled());
            QVERIFY(!child<QPushButton>(u"BitBtn4"_s)->isEnabled());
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
            QCoreApplication::processEvents();
        };
        m_window->OpenWorkbook(m_workbook);
        QVERIFY(checked);
        QCOMPARE(m_openDialogs, 0);
        QCOMPARE(m_folderDialogs, 0);
        QCOMPARE(settingsShown, 0);
        QCOMPARE(m_book.created, 1);
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->busy());
        QVERIFY(child<QAction>(u"P1"_s)->isEnabled());
    }

    void droppedWorkbookIsOpened()
    {
        QFile book(m_workbook);
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.close();
        m_window->show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_workbook)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &drop);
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
        QFile book(m_workbook);
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.close();
        m_settings->values().AutomatischSpeichern = autoSave;
        m_window->setStartWorkbook(m_workbook);
        if (firstShowBefore)
            QVERIFY(!m_window->FormShow());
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
        QTest::qWait(20);
        QCOMPARE(m_folderDialogs, autoSave ? 1 : 0);
    }

    // Long lines are not cut: the view scrolls sideways to their end.
    void longLinesScrollSideways()
    {
        m_book.rows = {Headings, {u"A-1"_s, u"Bügel "_s.repeated(60), u"Gruppe"_s}};
        m_window->resize(400, 300);
        m_window->show();
        m_window->OpenWorkbook(m_workbook);
        auto* view = child<QListView>(u"Data"_s);
        child<QTabWidget>(u"AdvSmoothTabPager1"_s)->setCurrentWidget(view);
        QCoreApplication::processEvents();
        int widest = 0;
        for (int i = 0; i < rows(u"Data"_s); ++i)
            widest = std::max(widest, view->fontMetrics().horizontalAdvance(row(u"Data"_s, i)));
        QVERIFY(widest > view->viewport()->width());
        QVERIFY2(view->horizontalScrollBar()->maximum() + view->viewport()->width() >= widest,
                 qPrintable(QString::number(view->horizontalScrollBar()->maximum())));
    }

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

QTEST_MAIN(zz::TestF_ZurezereMain)
#include "TestF_ZurezereMain.moc"

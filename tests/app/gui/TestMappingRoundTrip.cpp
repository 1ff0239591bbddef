/*
 * Runs the main window and the batch mode over small workbooks written on the spot and checks what
 * a mapping file does to a run: one saved from the field-mapping dialog, one lying beside the
 * workbook, one chosen through the window's action, and one that cannot be used. init() gives each
 * test its own folder, settings and window, and installs answerers that record message boxes and
 * file choices instead of showing them. The tests open workbooks through the window and read the
 * outcome from its run. The round trip operates the real mapping dialog; the other tests call
 * countDialogs() first, so that an unexpected dialog is counted and declined.
 */
#include "app/BatchMode.h"
#include "app/ConversionRun.h"
#include "app/FileSetSaver.h"
#include "app/gui/F_ZurezereMain.h"
#include "app/gui/MessageBox.h"
#include "import/FieldCatalogue.h"
#include "import/gui/MappingFileChooser.h"
#include "import/ImportTestSupport.h"
#include "settings/ZurezereSettings.h"
#include "testsupport/TestHelpers.h"

// clang-format off
#include "TestConfig.h"
#include "import/xlsx/XlsxTestSupport.h" // needs TestConfig.h first
// clang-format on

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

using test::ReadFile;
using test::WriteFile;

// The files of a saved set that the round trip compares between the window and the batch mode.
const QStringList DataFiles{FileSetSaver::Artikeldatei, FileSetSaver::Warengruppendatei,
                            FileSetSaver::Rabattdatei, FileSetSaver::Preisdatei};

// Headings that match no catalogue name, in row 3 below a title; two columns headed EAN.
const QList<QStringList> SupplierList{
    {u"Preisliste Sanitär – Mai 2026"_s},
    {},
    {u"Art.-Nr. Lieferant"_s, u"Kurztext"_s, u"Artikelgruppe"_s, u"Gruppentext"_s, u"Rate (USD)"_s,
     u"Einheit"_s, u"EAN"_s, u"EAN"_s},
    {u"SAN-100"_s, u"Waschtisch 60 cm"_s, u"WT"_s, u"Waschtische"_s, u"199.50"_s, u"ST"_s, u"alt"_s,
     u"4001234567890"_s},
    {u"SAN-200"_s, u"Spiegel"_s, u"SP"_s, u"Spiegel"_s, u"49.90"_s, u"ST"_s, u"alt"_s, u"4001234567906"_s},
    {u"SAN-300"_s, u"Ablauf"_s, u"WT"_s, u"Waschtische"_s, u"12.00"_s, u"M"_s, QString(), QString()},
};

} // namespace

// The field-mapping dialog in the window, its mapping saved, and the batch mode reading that
// mapping: the same workbook gives the same file set, without a dialog the second time.
class TestMappingRoundTrip : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared before the window that is built from it, so that destruction in reverse order takes
    // the window first.
    std::unique_ptr<ZurezereSettings> m_settings;
    std::unique_ptr<TForm_ZurezereMain> m_window;
    // Texts of the message boxes in the order they came up; the tests compare the whole list, so
    // an extra box fails them too.
    QStringList m_boxes;
    QStringList m_chooserTitles;
    // The path the mapping file chooser returns, with an empty string standing for a cancelled
    // dialog. init() does not reset it, so a test that reaches the chooser sets it first.
    QString m_chooserAnswer;
    // Counts only after countDialogs() has been called for the current window.
    int m_dialogs = 0;

    QString writeWorkbook(const QString& name, const QList<QStringList>& rows)
    {
        const QString path = m_dir->filePath(name);
        test::WorkbookBuilder().sheetData(test::InlineSheetRows(rows)).write(path);
        return path;
    }

    // Fields the test answers the window's field-mapping dialog with, by answering it itself.
    void countDialogs()
    {
        // The answerer belongs to this window's reporter, so it has to be set again for each
        // window. Returning false declines the mapping, and a run that asks for one does not wait
        // for a user.
        m_window->reporter().setFieldMappingAnswererForTesting(
            [this](const QStringList&, SpaltenIndexTable&) {
                ++m_dialogs;
                return false;
            });
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The settings live in an ini file inside the temporary folder, so a test neither reads
        // nor changes those of the user running it.
        m_settings = std::make_unique<ZurezereSettings>(
            std::make_unique<QSettings>(m_dir->filePath(u"settings.ini"_s), QSettings::IniFormat),
            u"Inhaber"_s);
        m_settings->FormCreate();
        m_boxes.clear();
        m_chooserTitles.clear();
        m_dialogs = 0;
        MessageBox::setAnswererForTesting(
            [this](QMessageBox::Icon, const QString&, const QString& text, QMessageBox::StandardButtons) {
                m_boxes.append(text);
                return QMessageBox::Ok;
            });
        MappingFileChooser::setAnswererForTesting([this](const QString& title, const QString&) {
            m_chooserTitles.append(title);
            return m_chooserAnswer;
        });
        // Built last, when the settings are ready and both answerers are in place.
        m_window = std::make_unique<TForm_ZurezereMain>(*m_settings);
    }

    void cleanup()
    {
        // The window goes while the answerers are still installed. Afterwards they are removed,
        // because they capture this object and would otherwise outlive the test.
        m_window.reset();
        MessageBox::setAnswererForTesting(nullptr);
        MappingFileChooser::setAnswererForTesting(nullptr);
    }

    void dialogChoicesSavedThenBatchGivesTheSameFileSet_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::newRow("German decimal comma") << QChar(u',');
        QTest::newRow("decimal point") << QChar(u'.');
    }

    void dialogChoicesSavedThenBatchGivesTheSameFileSet()
    {
        QFETCH(QChar, separator);
        // Stays in force to the end of the test, so the window's run and the batch run work under
        // the same separator.
        test::DecimalSeparatorGuard guard(separator);
        QList<QStringList> rows = SupplierList;
        for (QStringList& row : rows) {
            // The title row and the empty row have no column 4 and are passed over. With a comma,
            // "199.50" becomes "199,50", while the full stops in "Art.-Nr. Lieferant" stay as they
            // are.
            if (row.size() > 4 && row[4].contains(u'.'))
                row[4].replace(u'.', separator);
        }
        const QString workbook = writeWorkbook(u"Lieferant.xlsx"_s, rows);
        m_chooserAnswer = workbook + u".txt"_s;
        // field -> 0-based item of the row-3 pick list
        const QList<std::pair<int, int>> picks{{1, 0}, {2, 1}, {4, 2}, {5, 3}, {6, 4}, {8, 5}, {11, 7}};
        // Lets the callback act once, and shows afterwards that the dialog appeared at all.
        bool driven = false;
        // The run lets events through before the dialog opens: wait for the dialog itself.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Other modal widgets are left alone; the spin box is what identifies the
            // field-mapping dialog.
            if (!dialog || driven || !dialog->findChild<QSpinBox*>(u"KopfdatenZeile"_s))
                return;
            // Set before any widget is touched: the timer keeps running, and events processed
            // during the clicks could otherwise start the whole sequence again.
            driven = true;
            // The heading row comes first, since the item numbers in the picks count the headings
            // of row 3.
            dialog->findChild<QSpinBox*>(u"KopfdatenZeile"_s)->setValue(3);
            // Both the selection and the typed text are cleared, so that only the picks below
            // decide the mapping and no suggested field slips in.
            for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
                auto* combo = dialog->findChild<QComboBox*>(u"CB_"_s + QString::number(i));
                combo->setCurrentIndex(-1);
                combo->setEditText(QString());
            }
            // The pair {11, 7} takes the second of the two EAN columns: item 6 is the first, whose
            // cells hold "alt", and item 7 the one with the numbers.
            for (const auto& [field, item] : picks)
                dialog->findChild<QComboBox*>(u"CB_"_s + QString::number(field))->setCurrentIndex(item);
            // Saving comes before OK, while the dialog is still open. The chooser's answerer
            // supplies the path Lieferant.xlsx.txt.
            dialog->findChild<QPushButton*>(u"SaveMap"_s)->click();
            dialog->findChild<QPushButton*>(u"BitBtnOK"_s)->click();
        });
        poll.start();
        // Returns only after the dialog has been closed, which is why the poll has to be running
        // already.
        m_window->OpenWorkbook(workbook);
        poll.stop();
        QVERIFY(driven);
        QCOMPARE(m_chooserTitles, QStringList{MappingFileChooser::SaveTitle});
        QCOMPARE(m_boxes, QStringList{u"Die Mapping-Datei wurde gespeichert: "_s +
                                      QDir::toNativeSeparators(m_chooserAnswer)});
        QVERIFY(m_window->run().saveEnabled());
        const QString dialogSet = m_dir->filePath(u"dialog"_s);
        FileSetSaver saver(m_window->run().values(), m_window->run().views(), m_settings->values(),
                           m_window->reporter());
        saver.SaveZurezereFiles(dialogSet);
        // SAN-300 has no EAN and must still be written.
        QVERIFY(ReadFile(dialogSet + u'/' + FileSetSaver::Artikeldatei).contains("SAN-300"));
        // This number stands only in the second EAN column, so it proves that the pick by position
        // was followed and not the first heading of that name.
        QVERIFY(ReadFile(dialogSet + u'/' + FileSetSaver::Artikeldatei).contains("4001234567906"));
        // Without a line in the view, the loop below would pass without having checked anything.
        QVERIFY(m_window->run().views().RichEdit_Error.count() > 0);
        for (qsizetype i = 0; i < m_window->run().views().RichEdit_Error.count(); ++i)
            QVERIFY2(!m_window->run().views().RichEdit_Error.line(i).contains(u"Money"_s),
                     qPrintable(m_window->run().views().RichEdit_Error.line(i)));

        // The batch mode finds Lieferant.xlsx.txt by itself and needs no dialog.
        test::MappingDialogReporter reporter;
        // A separate run with its own reporter. Nothing from the window's run is handed to it, so
        // equal files show that the saved mapping carries the choices.
        ConversionRun run(reporter);
        BatchMode batch(run, m_settings->values());
        const QString batchSet = m_dir->filePath(u"batch"_s);
        batch.setArguments({u"InFile="_s + workbook, u"OutDir="_s + batchSet});
        QCOMPARE(batch.run(), BatchMode::Saved);
        QCOMPARE(reporter.dialogCalls, 0);
        QCOMPARE(run.values().MappingFileUsed, m_chooserAnswer);
        // Whole contents are compared, so a difference in one price or in the order of lines is
        // enough to fail.
        for (const QString& name : DataFiles)
            QCOMPARE(ReadFile(batchSet + u'/' + name), ReadFile(dialogSet + u'/' + name));
    }

    void mappingFileBesideTheWorkbookServesItsRunOnly()
    {
        test::TemporaryLog log;
        countDialogs();
        const QString titled = writeWorkbook(
            u"Titel.xlsx"_s, {{u"Preisliste"_s},
                              {u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s},
                              {u"A-1"_s, u"Bügel"_s, u"Gruppe"_s}});
        // Only the heading row differs from the default here: row 1 is a title, and the names in
        // row 2 are recognised without a mapping.
        WriteFile(titled + u".txt"_s, "[Mapping]\r\nKopfdatenZeile=2\r\n");
        m_window->OpenWorkbook(titled);
        QCOMPARE(m_dialogs, 0);
        QVERIFY(m_window->run().saveEnabled());
        // One line is the header, so more than one means that articles were read.
        QVERIFY(m_window->run().views().Data.count() > 1);
        // The log lines of the batch mode's mapping file.
        QVERIFY(log.messages().contains(u"Lese Mappingfile"_s + titled + u".txt"_s));
        // A file found beside the workbook is used for this run but does not become the standing
        // choice, which would apply to later workbooks too.
        QCOMPARE(m_window->run().standing().MapFile, QString());
        QCOMPARE(m_window->run().values().MappingFileUsed, titled + u".txt"_s);

        // Has its headings in row 1 and no mapping file. If the heading row 2 of the run before
        // were still in force, "B-1" and its neighbours would be taken for headings.
        const QString plain = writeWorkbook(
            u"Plain.xlsx"_s, {{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s},
                              {u"B-1"_s, u"Dübel"_s, u"Gruppe"_s}});
        m_window->OpenWorkbook(plain);
        QCOMPARE(m_dialogs, 0);
        QVERIFY(m_window->run().saveEnabled());
        QVERIFY(!log.messages().contains(u"Lese Mappingfile"_s + plain + u".txt"_s));
    }

    void chosenMappingFileServesTheFollowingRuns()
    {
        test::TemporaryLog log;
        countDialogs();
        const QString chosen = m_dir->filePath(u"gewaehlt.map"_s);
        // The workbook needs both entries: its headings are in row 2, and field 2 is headed
        // "Kurztext" there, not "Bezeichnung1".
        WriteFile(chosen, "[Mapping]\r\nKopfdatenZeile=2\r\n2=Kurztext\r\n");
        const QString workbook =
            writeWorkbook(u"Liste.xlsx"_s, {{u"Preisliste"_s},
                                            {u"Artikel-Nr."_s, u"Kurztext"_s, u"Warengruppenbezeichnung"_s},
                                            {u"A-1"_s, u"Bügel"_s, u"Gruppe"_s}});
        // A mapping file beside the workbook that would fail: the chosen one counts.
        WriteFile(workbook + u".txt"_s, "[Mapping]\r\nKopfdatenZeile=7\r\n");

        m_chooserAnswer = chosen;
        m_window->findChild<QAction*>(u"MapFile1"_s)->trigger();
        QCOMPARE(m_window->run().standing().MapFile, chosen);
        // The second pass shows that a run does not use up the choice.
        for (int run = 0; run < 2; ++run) {
            m_window->OpenWorkbook(workbook);
            QCOMPARE(m_dialogs, 0);
            QVERIFY(m_window->run().saveEnabled());
            QCOMPARE(m_window->run().standing().MapFile, chosen);
        }
        // The file beside the workbook must not even be read, as its heading row 7 lies beyond the
        // three rows of the list.
        QVERIFY(!log.messages().contains(u"Lese Mappingfile"_s + workbook + u".txt"_s));

        // Cancelling the file dialog keeps the choice.
        m_chooserAnswer.clear();
        m_window->findChild<QAction*>(u"MapFile1"_s)->trigger();
        QCOMPARE(m_window->run().standing().MapFile, chosen);
    }

    // Two workbooks in one window, in every order, each with or without its own mapping file
    // beside it: the second shows what it shows in a window of its own, and the status bar
    // names the mapping file the run used. Supplier A's file renames the article number, puts
    // the headings in row 2 and divides the list prices by 1.19; B's renames the description.
    void twoRunsInOneWindow_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const QStringList kinds{u"plain"_s, u"a"_s, u"b"_s};
        // Three kinds in ordered pairs without repetition give six rows, such as "plain, then a"
        // and "a, then plain", so each kind follows each of the others.
        for (const QString& first : kinds) {
            for (const QString& second : kinds) {
                if (first != second)
                    QTest::addRow("%s, then %s", qPrintable(first), qPrintable(second)) << first << second;
            }
        }
    }

    void twoRunsInOneWindow()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The prices in the workbooks are written as "13,50" and "9,00", so the test needs the
        // comma whatever the system's locale is.
        test::DecimalSeparatorGuard separator(u',');
        countDialogs();
        const auto workbook = [&](const QString& kind) { return m_dir->filePath(kind + u".xlsx"_s); };
        writeWorkbook(u"plain.xlsx"_s, {{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s,
                                         u"Listenpreis"_s, u"Kundenpreis"_s},
                                        {u"P-1"_s, u"Rohr"_s, u"Rohre"_s, u"13,50"_s, u"9,00"_s}});
        writeWorkbook(u"a.xlsx"_s, {{u"Preisliste A"_s},
                                    {u"Nummer"_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s,
                                     u"Listenpreis"_s, u"Kundenpreis"_s},
                                    {u"A-1"_s, u"Bogen"_s, u"Bögen"_s, u"13,50"_s, u"9,00"_s}});
        WriteFile(workbook(u"a"_s) + u".txt"_s,
                  "[Static]\r\nFaktorLP100=119\r\nWarengruppenBezeichnung=Aus A\r\n"
                  "[Mapping]\r\nKopfdatenZeile=2\r\n1=Nummer\r\n");
        writeWorkbook(u"b.xlsx"_s, {{u"Artikel-Nr."_s, u"Kurztext"_s, u"Warengruppenbezeichnung"_s,
                                     u"Listenpreis"_s, u"Kundenpreis"_s},
                                    {u"B-1"_s, u"Muffe"_s, u"Muffen"_s, u"13,50"_s, u"9,00"_s}});
        WriteFile(workbook(u"b"_s) + u".txt"_s, "[Static]\r\nMengeneinheit=M\r\n[Mapping]\r\n2=Kurztext\r\n");

        // What a window shows after a run: its views and its status panel 1.
        const auto shown = [](TForm_ZurezereMain& window) {
            // These two entries come first because the checks at the end read them as got[0] and
            // got[1]; the lines of the views follow.
            QStringList lines{window.run().saveEnabled() ? u"saved"_s : u"rejected"_s,
                              window.findChild<QLabel*>(u"StatusPanel1"_s)->text()};
            const Views& views = window.run().views();
            for (const LineList* view : {&views.Data, &views.Preise, &views.Waren, &views.RichEdit_Error}) {
                // Lines starting with "V " lose their first eight characters, so a difference
                // there between the two windows does not count.
                for (qsizetype i = 0; i < view->count(); ++i)
                    lines.append(view->line(i).startsWith(u"V "_s) ? view->line(i).mid(8) : view->line(i));
            }
            return lines;
        };
        QStringList alone;
        {
            // The reference window lives in its own block and is gone before the shared window is
            // shown. It opens the second workbook with no run before it.
            TForm_ZurezereMain own(*m_settings);
            // countDialogs() reaches only m_window, so this window needs an answerer of its own.
            own.reporter().setFieldMappingAnswererForTesting(
                [](const QStringList&, SpaltenIndexTable&) { return false; });
            own.show();
            QVERIFY(QTest::qWaitForWindowExposed(&own));
            own.OpenWorkbook(workbook(second));
            alone = shown(own);
        }
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->OpenWorkbook(workbook(first));
        // The first run has to succeed, or there would be little left over from it that could
        // disturb the second.
        QCOMPARE(m_window->run().saveEnabled(), true);
        m_window->OpenWorkbook(workbook(second));
        const QStringList got = shown(*m_window);
        QCOMPARE(m_dialogs, 0);
        // Anything the first run leaves behind, be it a factor, a unit, a heading row or an error
        // line, shows up as a difference here.
        QCOMPARE(got, alone);
        QCOMPARE(got[0], u"saved"_s);
        QCOMPARE(got[1], QDir::toNativeSeparators(u"Tabelle: "_s + workbook(second) +
                                                  (second == u"plain"_s ? QString()
                                                                        : u" – Mapping-Datei: "_s +
                                                                              workbook(second) + u".txt"_s)));
        // The list price: 13,50, divided by 1.19 only with A's mapping file.
        const QString price = u"P;A;%1-1;1;%2;"_s.arg(second == u"plain"_s ? u"P"_s : second.toUpper(),
                                                      second == u"a"_s ? u"1134"_s : u"1350"_s);
        // Prices are written without a separator: 13,50 gives 1350. With A's file 13.50 / 1.19 =
        // 11.344..., which gives 1134, so the line sought is "P;A;A-1;1;1134;" for A and
        // "P;A;P-1;1;1350;" for the plain workbook.
        QVERIFY2(!got.filter(price).isEmpty(), qPrintable(got.join(u'\n')));
    }

    // A mapping file that cannot be used is refused when it is chosen, and stops a run that
    // finds it: the message names the file and the cause, and nothing can be saved.
    void unusableMappingFileInTheWindow()
    {
        countDialogs();
        const QString workbook = writeWorkbook(
            u"Liste.xlsx"_s, {{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s},
                              {u"A-1"_s, u"Bügel"_s, u"Gruppe"_s}});
        const QString good = m_dir->filePath(u"gut.map"_s);
        WriteFile(good, "[Static]\r\nFaktorLP100=119\r\n");
        m_chooserAnswer = good;
        m_window->findChild<QAction*>(u"MapFile1"_s)->trigger();
        // A usable choice has to stand first, so that the refusal below can be shown to leave it
        // alone.
        QCOMPARE(m_window->run().standing().MapFile, good);

        const QString bad = m_dir->filePath(u"kaputt.map"_s);
        WriteFile(bad, "[Mapping]\r\nKopfdatenZeile=abc\r\n");
        m_chooserAnswer = bad;
        m_window->findChild<QAction*>(u"MapFile1"_s)->trigger();
        const QString cause = u"[Mapping] KopfdatenZeile=„abc“: erlaubt ist eine ganze Zahl von 1 bis 255."_s;
        QCOMPARE(m_boxes, QStringList{u"Die Mapping-Datei "_s + QDir::toNativeSeparators(bad) +
                                      u" kann nicht verwendet werden: "_s + cause});
        // The refused file does not replace the earlier choice, nor does it clear it.
        QCOMPARE(m_window->run().standing().MapFile, good);

        // The chosen file is gone by the time of the run.
        QVERIFY(QFile::remove(good));
        // Drops the refusal recorded above, so that the next comparison sees only what the run
        // reports.
        m_boxes.clear();
        m_window->OpenWorkbook(workbook);
        const QString message = u"Die Mapping-Datei "_s + QDir::toNativeSeparators(good) +
                                u" kann nicht verwendet werden: Die Datei gibt es nicht."_s;
        QCOMPARE(m_boxes, QStringList{message});
        // The run does not fall back on asking for the fields when the chosen file is missing.
        QCOMPARE(m_dialogs, 0);
        QVERIFY(!m_window->run().saveEnabled());
        QVERIFY(!m_window->findChild<QPushButton*>(u"But3"_s)->isEnabled());
        const LineList& errors = m_window->run().views().RichEdit_Error;
        // The error view ends with the same text as the message box, so the cause can still be
        // read after the box is closed.
        QCOMPARE(errors.line(errors.count() - 1), message);
        QCOMPARE(m_window->run().views().Data.count(), 1); // the header line only
    }
};

} // namespace zz

QTEST_MAIN(zz::TestMappingRoundTrip)
#include "TestMappingRoundTrip.moc"

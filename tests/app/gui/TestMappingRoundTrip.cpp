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
    std::unique_ptr<ZurezereSettings> m_settings;
    std::unique_ptr<TForm_ZurezereMain> m_window;
    QStringList m_boxes;
    QStringList m_chooserTitles;
    QString m_chooserAnswer;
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
        m_window->reporter().setFieldMappingAnswererForTesting(
            [this](const QStringList&, SpaltenIndexTable&) {
                ++m_dialogs;
                return false;
            });
    }

private Q_SLOTS:
    void init()
    {
        InitExcelSpaltenNamen();
        TakeMappingFileSetup();
        m_dir = std::make_unique<QTemporaryDir>();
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
        m_window = std::make_unique<TForm_ZurezereMain>(*m_settings);
    }

    void cleanup()
    {
        m_window.reset();
        MessageBox::setAnswererForTesting(nullptr);
        MappingFileChooser::setAnswererForTesting(nullptr);
        InitExcelSpaltenNamen();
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
        test::DecimalSeparatorGuard guard(separator);
        QList<QStringList> rows = SupplierList;
        for (QStringList& row : rows) {
            if (row.size() > 4 && row[4].contains(u'.'))
                row[4].replace(u'.', separator);
        }
        const QString workbook = writeWorkbook(u"Lieferant.xlsx"_s, rows);
        m_chooserAnswer = workbook + u".txt"_s;
        // field -> 0-based item of the row-3 pick list
        const QList<std::pair<int, int>> picks{{1, 0}, {2, 1}, {4, 2}, {5, 3}, {6, 4}, {8, 5}, {11, 7}};
        bool driven = false;
        // The run lets events through before the dialog opens: wait for the dialog itself.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || driven || !dialog->findChild<QSpinBox*>(u"KopfdatenZeile"_s))
                return;
            driven = true;
            dialog->findChild<QSpinBox*>(u"KopfdatenZeile"_s)->setValue(3);
            for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
                auto* combo = dialog->findChild<QComboBox*>(u"CB_"_s + QString::number(i));
                combo->setCurrentIndex(-1);
                combo->setEditText(QString());
            }
            for (const auto& [field, item] : picks)
                dialog->findChild<QComboBox*>(u"CB_"_s + QString::number(field))->setCurrentIndex(item);
            dialog->findChild<QPushButton*>(u"SaveMap"_s)->click();
            dialog->findChild<QPushButton*>(u"BitBtnOK"_s)->click();
        });
        poll.start();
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
        QVERIFY(ReadFile(dialogSet + u'/' + FileSetSaver::Artikeldatei).contains("SAN-300"));
        QVERIFY(ReadFile(dialogSet + u'/' + FileSetSaver::Artikeldatei).contains("4001234567906"));
        QVERIFY(m_window->run().views().RichEdit_Error.count() > 0);
        for (qsizetype i = 0; i < m_window->run().views().RichEdit_Error.count(); ++i)
            QVERIFY2(!m_window->run().views().RichEdit_Error.line(i).contains(u"Money"_s),
                     qPrintable(m_window->run().views().RichEdit_Error.line(i)));

        // The batch mode finds Lieferant.xlsx.txt by itself and needs no dialog.
        InitExcelSpaltenNamen();
        test::MappingDialogReporter reporter;
        ConversionRun run(reporter);
        BatchMode batch(run, m_settings->values());
        const QString batchSet = m_dir->filePath(u"batch"_s);
        batch.setArguments({u"InFile="_s + workbook, u"OutDir="_s + batchSet});
        QCOMPARE(batch.run(), BatchMode::Saved);
        QCOMPARE(reporter.dialogCalls, 0);
        QCOMPARE(run.values().MapFile, m_chooserAnswer);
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
        WriteFile(titled + u".txt"_s, "[Mapping]\r\nKopfdatenZeile=2\r\n");
        m_window->OpenWorkbook(titled);
        QCOMPARE(m_dialogs, 0);
        QVERIFY(m_window->run().saveEnabled());
        QVERIFY(m_window->run().views().Data.count() > 1);
        // The log lines of the batch mode's mapping file.
        QVERIFY(log.messages().contains(u"Lese Mappingfile"_s + titled + u".txt"_s));
        QCOMPARE(m_window->run().values().MapFile, QString());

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
        WriteFile(chosen, "[Mapping]\r\nKopfdatenZeile=2\r\n2=Kurztext\r\n");
        const QString workbook =
            writeWorkbook(u"Liste.xlsx"_s, {{u"Preisliste"_s},
                                            {u"Artikel-Nr."_s, u"Kurztext"_s, u"Warengruppenbezeichnung"_s},
                                            {u"A-1"_s, u"Bügel"_s, u"Gruppe"_s}});
        // A mapping file beside the workbook that would fail: the chosen one counts.
        WriteFile(workbook + u".txt"_s, "[Mapping]\r\nKopfdatenZeile=7\r\n");

        m_chooserAnswer = chosen;
        m_window->findChild<QAction*>(u"MapFile1"_s)->trigger();
        QCOMPARE(m_window->run().values().MapFile, chosen);
        for (int run = 0; run < 2; ++run) {
            m_window->OpenWorkbook(workbook);
            QCOMPARE(m_dialogs, 0);
            QVERIFY(m_window->run().saveEnabled());
            QCOMPARE(m_window->run().values().MapFile, chosen);
        }
        QVERIFY(!log.messages().contains(u"Lese Mappingfile"_s + workbook + u".txt"_s));

        // Cancelling the file dialog keeps the choice.
        m_chooserAnswer.clear();
        m_window->findChild<QAction*>(u"MapFile1"_s)->trigger();
        QCOMPARE(m_window->run().values().MapFile, chosen);
    }
};

} // namespace zz

QTEST_MAIN(zz::TestMappingRoundTrip)
#include "TestMappingRoundTrip.moc"

/*
 * Drives ConversionRun through whole conversions and checks the lines it leaves in its views, its
 * run values, its status texts and whether saving is enabled. Most tests fill an in-memory
 * workbook, start a run on a made-up path and read the results back; nothingOfOneRunReachesTheNext
 * reads real CSV files instead. init() builds a new settings object, reporter and run before each
 * test and each data row, while the temporary folder is shared, so files written by one test are
 * still there for later ones. The fake workbook and the reporter are used by the run while a test
 * holds them too, so a test can change either between runs and the next run sees it.
 */
#include "app/ConversionRun.h"
#include "app/MakeCellSource.h"
#include "import/FieldCatalogue.h"
#include "import/ImportTestSupport.h"
#include "import/MappingFile.h"
#include "import/SpreadsheetReader.h"
#include "settings/ZurezereSettings.h"
#include "testsupport/TestHelpers.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The run's time as the status bar shows it: "40 ms", "1,2 s", "2 min 5 s".
const QString TimeShown = u"^(\\d+ ms|\\d+[.,]\\d s|\\d+ min \\d+ s)"_s;

// The order matters: setArticles() fills its cells by position, so cell 0 of each row is the
// article number, cell 1 the description, and so on. Without a column "Artikel-Nr." the run asks
// for a field mapping, which is what rejectedTable() relies on.
const QStringList Headings{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s,
                           u"Warengruppe"_s};

// Copies the list line by line so that tests can compare it as a whole with QCOMPARE and use
// contains(), filter() and join() on it.
QStringList Lines(const LineList& list)
{
    QStringList lines;
    for (qsizetype i = 0; i < list.count(); ++i)
        lines.append(list.line(i));
    return lines;
}

// Answers the field-mapping dialog with OK (leaving the table as it was) or with cancel.
class MappingAnswer : public SilentImportReporter {
public:
    // Stands for the button pressed: false is cancel, the state after each init(), and true is OK.
    bool confirm = false;
    qint64 dialogMs = 0; // how long the dialog "stands"
    int dialogs = 0;
    // The request is left untouched, so OK does not repair a missing column. No real time passes:
    // dialogMs is only added to the reported waiting time, and the dialog count lets a test prove
    // that nobody was asked.
    bool askFieldMapping(FieldMappingRequest&) override
    {
        ++dialogs;
        m_waited += dialogMs;
        return confirm;
    }
    // The total over the life of the reporter, not the time of the last dialog: two dialogs of
    // 1000 ms give 2000.
    qint64 userWaitMs() const override { return m_waited; }

private:
    qint64 m_waited = 0;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending. setArticles() stands
// outside the slots section, otherwise it would not be a plain helper. Since a Q_OBJECT class is
// defined in a .cpp file here, the .moc include at the end is needed to build it.
class TestConversionRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Tests edit values() and pass it to each StartConversion(), so a change made between two runs
    // takes effect in the second.
    std::unique_ptr<ZurezereSettings> m_settings;
    MappingAnswer m_reporter;
    std::unique_ptr<ConversionRun> m_run;
    test::FakeWorkbook m_book;

    // A workbook with the usual headings and `count` articles.
    void setArticles(int count)
    {
        // Resetting the whole workbook, not just its rows, also forgets the recorded reader
        // choices and the failOpen switch.
        m_book = {};
        m_book.rows.push_back(Headings);
        // Numbering starts at 1 because the headings take the first row: article N-1 is in row 2
        // of the sheet. A count of 0 leaves a table with headings only.
        for (int i = 1; i <= count; ++i)
            m_book.rows.push_back({u"N-%1"_s.arg(i), u"Artikel %1"_s.arg(i), u"Gruppe"_s, u"G1"_s});
    }

private Q_SLOTS:
    // Called by Qt Test before each test function and once more for each data row, so no run
    // values, settings edits or reporter counts carry over from one row to the next.
    void init()
    {
        // The INI file lies in the temporary folder, which keeps the tests away from the settings
        // of the user who runs them.
        m_settings = std::make_unique<ZurezereSettings>(
            std::make_unique<QSettings>(m_dir.filePath(u"settings.ini"_s), QSettings::IniFormat),
            u"Inhaber"_s);
        m_settings->values().CheckBoxUmlaute = true;
        m_reporter = MappingAnswer();
        m_run = std::make_unique<ConversionRun>(m_reporter);
        // The factory is handed over before the workbook is filled. This works because it refers
        // to m_book itself; a copy would leave the runs with no rows and the tests without the
        // recorded reader choices.
        m_run->setCellSourceFactory(test::FakeFactory(m_book));
        setArticles(1);
    }

    void resetHints_data()
    {
        QTest::addColumn<bool>("umlaute");
        QTest::addColumn<bool>("noWrap");
        QTest::addColumn<bool>("internal");
        QTest::addColumn<QStringList>("hints");
        // The separator line and one line about the reader appear in both rows. The other two
        // hints report a deviation: umlauts switched off, or CB_NOWRAP switched on.
        QTest::newRow("defaults") << true << false << true
                                  << QStringList{u"Info DecimalSeparator: ,"_s,
                                                 u"Hinweis: Interner EXCEL-Reader"_s};
        QTest::newRow("every switch the other way")
            << false << true << false
            << QStringList{u"Info DecimalSeparator: ,"_s, u"Hinweis: ZUREZERE konformes öäüß ausgeschaltet"_s,
                           u"Hinweis: ZUREZERE konformer Zeilenumbruch ausgeschaltet"_s,
                           u"Hinweis: MS-EXCEL"_s};
    }

    void resetHints()
    {
        QFETCH(bool, umlaute);
        QFETCH(bool, noWrap);
        QFETCH(bool, internal);
        QFETCH(QStringList, hints);
        // The first hint names the decimal separator, so it is fixed to a comma here and the
        // expected text does not depend on the machine's locale.
        test::DecimalSeparatorGuard separator(u',');
        m_settings->values().CheckBoxUmlaute = umlaute;
        m_settings->values().CB_NOWRAP = noWrap;
        m_settings->values().CB1InternenExcelReader = internal;
        // An old line is put in first; without it the later check for an empty Data view would
        // pass even if ResetConversion() cleared nothing.
        m_run->views().Data.append(u"alt"_s);
        m_run->ResetConversion(m_settings->values());
        // Comparing the whole list also checks the order of the hints and that no further line is
        // present.
        QCOMPARE(Lines(m_run->views().RichEdit_Error), hints);
        QCOMPARE(m_run->views().Data.count(), 0);
        QCOMPARE(m_run->internalReader(), internal);
        QVERIFY(!m_run->saveEnabled());
    }

    // With the internal reader an .xls goes to our .xls reader; one that is no compound file
    // (a web page saved as .xls) switches this run to the spreadsheet application, with the XLS
    // message. An .xls names its reader in a line of its own. The next run starts with the
    // settings' reader again. An .ods is read by our own reader.
    void readerMode_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content"); // written to the file; null: no file
        QTest::addColumn<bool>("internalSetting");
        QTest::addColumn<bool>("readInternally");
        QTest::addColumn<bool>("xlsMessage");
        QTest::addColumn<QString>("readerLine");
        const QString own = u"Hinweis: XLS-Datei, gelesen mit dem internen XLS-Reader"_s;
        const QString libreOffice = u"Hinweis: XLS-Datei, gelesen über LibreOffice"_s;
        // A file with just these eight bytes is enough: they settle the choice of reader, and the
        // cells come from the fake workbook.
        const QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        QTest::newRow(".xls with internal reader goes to the .xls reader")
            << u"liste.xls"_s << compound << true << true << false << own;
        QTest::newRow(".XLS in capitals") << u"LISTE.XLS"_s << compound << true << true << false << own;
        QTest::newRow(".xls that is a web page goes to LibreOffice with the XLS message")
            << u"seite.xls"_s << QByteArray("<html><table><tr><td>1</td></tr></table></html>") << true
            << false << true << libreOffice;
        QTest::newRow(".xlsx keeps the mode")
            << u"liste.xlsx"_s << QByteArray() << true << true << false << QString();
        QTest::newRow(".xlsm keeps the mode")
            << u"liste.xlsm"_s << QByteArray() << true << true << false << QString();
        // Here ".xls" belongs to the folder and the file itself has no extension, so a search
        // through the whole path would wrongly treat it as an .xls file.
        QTest::newRow("dot in the folder only")
            << u"ordner.xls/liste"_s << QByteArray() << true << true << false << QString();
        // The setting already asks for the spreadsheet application, so nothing is switched and the
        // XLS message must be absent, though the line naming the reader still appears.
        QTest::newRow("spreadsheet application: .xls read by it without the XLS message")
            << u"liste.xls"_s << compound << false << false << false << libreOffice;
        QTest::newRow(".ods keeps the mode: its own reader")
            << u"liste.ods"_s << QByteArray() << true << true << false << QString();
    }

    void readerMode()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, internalSetting);
        QFETCH(bool, readInternally);
        QFETCH(bool, xlsMessage);
        QFETCH(QString, readerLine);
        // The path need not exist, since the fake workbook supplies the cells. Only rows with
        // content get a real file, because there the choice depends on what is in it.
        QString path = u"/daten/"_s + fileName;
        if (!content.isNull()) {
            path = m_dir.filePath(fileName);
            // Opening with WriteOnly truncates, so a liste.xls left by an earlier row does not
            // matter. The QFile is closed at the end of this block, which puts the bytes on disk
            // before the run looks at them.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        m_settings->values().CB1InternenExcelReader = internalSetting;
        m_run->StartConversion(path, m_settings->values());
        // Exactly one cell source may have been created: for the web page the list is {false}, not
        // {true, false}, so the reader is chosen before a source is made.
        QCOMPARE(m_book.createdInternal, std::vector<bool>{readInternally});
        const QStringList lines = Lines(m_run->views().RichEdit_Error);
        QCOMPARE(lines.contains(u"XLS nur mit EXCEL lesbar!, Schalte Auf EXCEL-Modus um"_s), xlsMessage);
        const QStringList readers = lines.filter(u"Hinweis: XLS-Datei"_s);
        QCOMPARE(readers, readerLine.isEmpty() ? QStringList() : QStringList{readerLine});
        // For the web page row the first run used false while the setting is still true; this
        // second run must record true, which shows that the switch lasted for one run only.
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        QCOMPARE(m_book.createdInternal.back(), internalSetting);
    }

    // A table with headings but no articles counts as accepted: the views hold their header lines,
    // Waren one "S;" line more, and saving is enabled.
    void emptyTableEnablesSaving()
    {
        setArticles(0);
        m_run->StartConversion(u"/daten/leer.xlsx"_s, m_settings->values());
        QVERIFY(m_run->saveEnabled());
        const Views& views = m_run->views();
        QCOMPARE(views.Data.count(), 1);
        QCOMPARE(views.Preise.count(), 1);
        QCOMPARE(views.Rabatte.count(), 1);
        QCOMPARE(views.Waren.count(), 2);
        QVERIFY(views.Waren.line(1).startsWith(u"S;"_s));
        // TimeShown has no end anchor; the added "$" checks that nothing follows the time, so a
        // run without articles shows no progress count.
        QVERIFY2(QRegularExpression(TimeShown + u"$"_s).match(m_reporter.statusText(0)).hasMatch(),
                 qPrintable(m_reporter.statusText(0)));
        QCOMPARE(m_reporter.statusText(1), QDir::toNativeSeparators(u"Tabelle: /daten/leer.xlsx"_s));
        QVERIFY(m_reporter.messages().isEmpty());
    }

    // Each message from an article knows its data row and article number; the run's own lines
    // know none. The lines stay as worded.
    void messagesKnowTheirRowAndArticle()
    {
        m_book = {};
        // The two prices written as words cannot be read as money, and each gives one "Error
        // Money" line. Good articles stand before and between them, so an origin left over from a
        // neighbouring row would show up as a wrong number.
        m_book.rows = {{u"Artikel-Nr."_s, u"Bezeichnung1"_s, u"Warengruppenbezeichnung"_s, u"Warengruppe"_s,
                        u"Listenpreis"_s},
                       {u"N-1"_s, u"Gut"_s, u"Gruppe"_s, u"G1"_s, u"1"_s},
                       {u"N-2"_s, u"Preis falsch"_s, u"Gruppe"_s, u"G1"_s, u"zwölf"_s},
                       {u"N-3"_s, u"Gut"_s, u"Gruppe"_s, u"G1"_s, u"2"_s},
                       {u"N-4"_s, u"Preis falsch"_s, u"Gruppe"_s, u"G1"_s, u"elf"_s}};
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        const Views& views = m_run->views();
        QStringList tagged;
        for (qsizetype i = 0; i < views.RichEdit_Error.count(); ++i) {
            const LineOrigins::Origin* origin = views.ErrorOrigins.find(i);
            const QString line = views.RichEdit_Error.line(i);
            if (line.startsWith(u"Error Money"_s)) {
                // QVERIFY2 returns from the test on failure, so the next line never dereferences a
                // null origin.
                QVERIFY2(origin, qPrintable(line));
                tagged.append(u"%1 %2"_s.arg(origin->row).arg(origin->article));
            } else if (line.startsWith(u"Hinweis"_s) || line.startsWith(u"Info DecimalSeparator"_s)) {
                QVERIFY2(!origin, qPrintable(line));
            }
        }
        // Rows are counted with the heading row as 1, so N-2, the second article, is in row 3 and
        // N-4 in row 5. The extra parentheses keep the preprocessor from splitting the macro
        // argument at the comma inside the braces.
        QCOMPARE(tagged, (QStringList{u"3 N-2"_s, u"5 N-4"_s}));
        // A new run starts with no origins.
        setArticles(1);
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        for (qsizetype i = 0; i < m_run->views().RichEdit_Error.count(); ++i)
            QVERIFY(!m_run->views().ErrorOrigins.find(i));
    }

    void progressStaysInTimingText()
    {
        setArticles(250);
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        // The progress text stays as last written during the run: it stops at 200 for 250
        // articles, while ArticleCount gives the full number.
        QVERIFY2(QRegularExpression(TimeShown + u"  200 / $"_s).match(m_reporter.statusText(0)).hasMatch(),
                 qPrintable(m_reporter.statusText(0)));
        QCOMPARE(m_run->values().ArticleCount, 250);
    }

    // Every way to a rejected table leaves nothing to save, also right after an accepted run;
    // the header lines stay in the views.
    void rejectedTable_data()
    {
        QTest::addColumn<bool>("confirmDialog");
        QTest::addColumn<bool>("acceptedBefore");
        QTest::newRow("article number missing, mapping dialog cancelled") << false << false;
        QTest::newRow("mapping dialog confirmed with the column still missing") << true << false;
        QTest::newRow("after an accepted run, saving is disabled again") << false << true;
    }

    void rejectedTable()
    {
        QFETCH(bool, confirmDialog);
        QFETCH(bool, acceptedBefore);
        // The accepted run first brings saveEnabled() to true, so the later check proves that a
        // rejection takes it back and not merely that it was never set.
        if (acceptedBefore) {
            m_run->StartConversion(u"/daten/gut.xlsx"_s, m_settings->values());
            QVERIFY(m_run->saveEnabled());
        }
        m_book.rows = {{u"Nummer"_s, u"Bezeichnung1"_s}, {u"1"_s, u"Schraube"_s}};
        m_reporter.confirm = confirmDialog;
        // Starts as true so that a handler that is never called fails the test. It is installed
        // after the accepted run and therefore hears only the rejected one. The lambda refers to
        // this local variable, so the run must not be started again after the test returns; init()
        // replaces it.
        bool lastHandlerState = true;
        m_run->setSaveEnabledHandler([&](bool enabled) { lastHandlerState = enabled; });
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        QVERIFY(!m_run->saveEnabled());
        QVERIFY(!lastHandlerState);
        QCOMPARE(m_reporter.messages().last(), u"Fehler beim Konvertieren"_s);
        QCOMPARE(m_run->views().RichEdit_Error.line(m_run->views().RichEdit_Error.count() - 1),
                 u"Info Ungültige Tabelle: /daten/liste.xlsx"_s);
        // Only the header line is left in Data; the article row of the rejected table adds
        // nothing.
        QCOMPARE(m_run->views().Data.count(), 1);
        QVERIFY2(QRegularExpression(TimeShown + u"$"_s).match(m_reporter.statusText(0)).hasMatch(),
                 qPrintable(m_reporter.statusText(0)));
    }

    // The time shown is the run's own: ten minutes in the field-mapping dialog are not counted.
    void timeLeavesOutTheDialog()
    {
        m_book.rows = {{u"Nummer"_s, u"Bezeichnung1"_s}, {u"1"_s, u"Schraube"_s}};
        // Ten minutes are 600000 ms. If they were counted, the text would take the "min" form,
        // which the pattern below, accepting milliseconds only, does not match.
        m_reporter.dialogMs = 10 * 60 * 1000;
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        QVERIFY2(QRegularExpression(u"^\\d+ ms$"_s).match(m_reporter.statusText(0)).hasMatch(),
                 qPrintable(m_reporter.statusText(0)));
    }

    void workbookThatCannotBeOpened()
    {
        // A successful run comes first, so that the checks after the failure show its save state
        // and timing text being cleared.
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        QVERIFY(m_run->saveEnabled());
        m_book.failOpen = true;
        QVERIFY_THROWS_EXCEPTION(Error,
                                 m_run->StartConversion(u"/daten/kaputt.xlsx"_s, m_settings->values()));
        QVERIFY(!m_run->saveEnabled());
        QCOMPARE(m_reporter.statusText(0), QString()); // no timing text
        QVERIFY(m_reporter.messages().isEmpty());
        // The path is stored before the workbook is opened, so after the failure it already names
        // the new file.
        QCOMPARE(m_run->values().InFile, u"/daten/kaputt.xlsx"_s);
    }

    void staticValues_data()
    {
        QTest::addColumn<QByteArray>("staticSection");
        QTest::addColumn<double>("faktor");
        QTest::addColumn<QString>("waehrung"); // with faktor 0: the file is refused, nothing changes
        // The factor is the entry divided by 100, and 1 when the entry is absent. The blanks
        // around CHF are dropped. An expected 0.0 can mark refusal because no accepted file yields
        // it.
        QTest::newRow("no FaktorLP100") << QByteArray("Waehrung= CHF \n") << 1.0 << u"CHF"_s;
        QTest::newRow("250 divides by 2.5") << QByteArray("FaktorLP100=250\n") << 2.5 << u"EUR"_s;
        QTest::newRow("not a whole number is refused") << QByteArray("FaktorLP100=2,5\n") << 0.0 << u"EUR"_s;
        // 99999999999 is above 2147483647, the largest signed 32-bit value.
        QTest::newRow("beyond 32 bits is refused")
            << QByteArray("FaktorLP100=99999999999\n") << 0.0 << u"EUR"_s;
        // The currency stands before the bad factor, so finding EUR afterwards shows that a
        // refused file is not applied in part.
        QTest::newRow("0 is refused") << QByteArray("Waehrung=CHF\nFaktorLP100=0\n") << 0.0 << u"EUR"_s;
        QTest::newRow("a negative factor is refused") << QByteArray("FaktorLP100=-119\n") << 0.0 << u"EUR"_s;
    }

    void staticValues()
    {
        QFETCH(QByteArray, staticSection);
        QFETCH(double, faktor);
        QFETCH(QString, waehrung);
        test::TemporaryLog log;
        // None of the accepted rows expects 7, so the value tells both cases apart: a good file
        // must replace it, even one without the entry, and a refused file must leave it.
        m_run->values().FaktorLP100 = 7.0;
        test::WriteFile(m_dir.filePath(u"map.txt"_s), "[Static]\n" + staticSection);
        const QString path = m_dir.filePath(u"map.txt"_s);
        if (faktor == 0.0) {
            QVERIFY_THROWS_EXCEPTION(MappingFileError, m_run->ReadStaticValues(path));
            QCOMPARE(m_run->values().FaktorLP100, 7.0);
            QCOMPARE(m_run->values().Waehrung, waehrung);
            return;
        }
        m_run->ReadStaticValues(path);
        QCOMPARE(m_run->values().FaktorLP100, faktor);
        QCOMPARE(m_run->values().Waehrung, waehrung);
        QVERIFY(log.messages().contains(u"Lese Mappingfile"_s + path));
    }

    void mappingFileNamesAndLogging()
    {
        test::TemporaryLog log;
        // An empty name means that no mapping file was given: nothing is logged, nothing is
        // thrown, and the result carries an empty path.
        m_run->ReadStaticValues(QString());
        QVERIFY(log.messages().isEmpty());
        QCOMPARE(m_run->ReadStaticValues(QString()).path, QString());
        // A file that was named but cannot be read stops the run; the run values stay.
        const QString missing = m_dir.filePath(u"fehlt.txt"_s);
        m_run->values().Waehrung = u"CHF"_s;
        QVERIFY_THROWS_EXCEPTION(MappingFileError, m_run->ReadStaticValues(missing));
        QCOMPARE(m_run->values().Waehrung, u"CHF"_s);
        // Both messages come from the missing file, as the calls with an empty name logged none.
        // The first gives the path as passed in, the second with native separators.
        QCOMPARE(log.messages().size(), 2);
        QCOMPARE(log.messages().constFirst(), u"ExcelMappingfile File not found: "_s + missing);
        QVERIFY(log.messages().constLast().startsWith(u"Die Mapping-Datei "_s +
                                                      QDir::toNativeSeparators(missing)));
    }

    // The header lines carry the settings' main product group, the articles the mapping file's.
    void mappingMainGroupActsOnArticlesOnly()
    {
        test::WriteFile(m_dir.filePath(u"map.txt"_s),
                        "[Static]\nHauptwarengruppe=MAP\nWarengruppenBezeichnung=Aus Datei\n");
        m_settings->values().Edit_Hauptwarengruppe = u"SET"_s;
        m_run->standing().MapFile = m_dir.filePath(u"map.txt"_s);
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        QCOMPARE(m_reporter.statusText(1),
                 QDir::toNativeSeparators(u"Tabelle: /daten/liste.xlsx – Mapping-Datei: "_s +
                                          m_dir.filePath(u"map.txt"_s)));
        const QStringList waren = Lines(m_run->views().Waren);
        // value(1) gives an empty string when the line is missing, so a short list fails the check
        // with its text printed instead of running past the end.
        QVERIFY2(waren.value(1).startsWith(u"S;;SET;"_s), qPrintable(waren.join(u'\n')));
        QVERIFY(Lines(m_run->views().Data).filter(u"A;N;N-1;"_s).value(0).contains(u";MAP;"_s));

        // A later run without a mapping file starts from the start values again.
        m_run->standing().MapFile.clear();
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        QCOMPARE(m_run->values().WarengruppenBezeichnung, QString());
        QCOMPARE(m_run->values().MappingFileUsed, QString());
        QCOMPARE(m_reporter.statusText(1), QDir::toNativeSeparators(u"Tabelle: /daten/liste.xlsx"_s));
    }

    // Two runs in one process: whatever order the workbooks come in, with or without mapping
    // files, the second run gives what it gives on its own. Supplier A's file renames the article
    // number, moves the headings to row 2 and divides the list prices by 1.19; supplier B's is
    // named on the command line and renames the first description.
    void nothingOfOneRunReachesTheNext_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const QStringList kinds{u"plain"_s, u"a"_s, u"b"_s};
        for (const QString& first : kinds) {
            for (const QString& second : kinds) {
                // Equal pairs are left out, which gives six ordered pairs out of nine.
                if (first != second)
                    QTest::addRow("%s, then %s", qPrintable(first), qPrintable(second)) << first << second;
            }
        }
    }

    void nothingOfOneRunReachesTheNext()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The CSV prices are written with a decimal comma, so the separator must not depend on the
        // machine.
        test::DecimalSeparatorGuard separator(u',');
        const QString folder = m_dir.filePath(u"lieferanten"_s);
        QVERIFY(QDir().mkpath(folder));
        const auto file = [&](const QString& name) { return folder + u'/' + name; };
        test::WriteFile(file(u"plain.csv"_s),
                        "Artikel-Nr.;Bezeichnung1;Warengruppenbezeichnung;Listenpreis;Kundenpreis\r\n"
                        "P-1;Rohr;Rohre;13,50;9,00\r\n");
        test::WriteFile(
            file(u"a.csv"_s),
            "Preisliste A\r\nNummer;Bezeichnung1;Warengruppenbezeichnung;Listenpreis;Kundenpreis\r\n"
            "A-1;Bogen;Bögen;13,50;9,00\r\n");
        // No run names this file: it is found beside the workbook because its name is the
        // workbook's with ".txt" added. KopfdatenZeile=2 skips the title line, and 1=Nummer says
        // which heading holds the article number.
        test::WriteFile(file(u"a.csv.txt"_s),
                        "[Static]\r\nFaktorLP100=119\r\nWarengruppenBezeichnung=Aus A\r\n"
                        "Hauptwarengruppe=SAN\r\n[Mapping]\r\nKopfdatenZeile=2\r\n1=Nummer\r\n");
        test::WriteFile(file(u"b.csv"_s),
                        "Artikel-Nr.;Kurztext;Warengruppenbezeichnung;Listenpreis;Kundenpreis\r\n"
                        "B-1;Muffe;Muffen;13,50;9,00\r\n");
        // Its name does not follow from b.csv, so it takes effect only through standing().MapFile.
        test::WriteFile(file(u"b.map"_s), "[Static]\r\nMengeneinheit=M\r\n[Mapping]\r\n2=Kurztext\r\n");

        // One run of `kind` in `run`: the lines of the data set and the values the run ends with.
        const auto convert = [&](ConversionRun& run, const QString& kind) -> QStringList {
            // Replaces the fake workbook of init(), so the CSV files are really read from disk.
            // The fixed date keeps the output the same whatever day the test runs.
            run.setCellSourceFactory(MakeCellSource);
            run.setDateSource([] { return QDate(2026, 12, 1); });
            // Set for each run, also to empty, since otherwise supplier B's file would still be
            // named when the next workbook is converted.
            run.standing().MapFile = kind == u"b"_s ? file(u"b.map"_s) : QString();
            run.StartConversion(file(kind + u".csv"_s), m_settings->values());
            const RunValues& v = run.values();
            // The checks below use positions in this list: 0 is the outcome, 2 the Preise lines, 5
            // the factor and 9 the mapping file used. The timing text is left out because it
            // differs from run to run.
            return {run.saveEnabled() ? u"saved"_s : u"rejected"_s,
                    Lines(run.views().Data).join(u'\n'),
                    Lines(run.views().Preise).join(u'\n'),
                    Lines(run.views().Waren).join(u'\n'),
                    Lines(run.views().RichEdit_Error).join(u'\n'),
                    QString::number(v.FaktorLP100),
                    v.WarengruppenBezeichnung,
                    v.Hauptwarengruppe,
                    v.Mengeneinheit,
                    v.MappingFileUsed};
        };
        MappingAnswer aloneReporter;
        ConversionRun alone(aloneReporter);
        // The yardstick: the second workbook converted by a run object that has done nothing
        // before. m_run then converts both workbooks in turn, and only its second result is
        // compared.
        const QStringList expected = convert(alone, second);
        QCOMPARE(aloneReporter.dialogs, 0);

        convert(*m_run, first);
        const QStringList got = convert(*m_run, second);
        QCOMPARE(m_reporter.dialogs, 0);
        QCOMPARE(got, expected);
        // What each run used, to make sure the sequence means something.
        QCOMPARE(got[0], u"saved"_s);
        QCOMPARE(got[9],
                 second == u"plain"_s ? QString() : file(second == u"a"_s ? u"a.csv.txt"_s : u"b.map"_s));
        QCOMPARE(got[5], second == u"a"_s ? u"1.19"_s : u"1"_s);
        // The list price 13,50 appears as 1350. With supplier A's factor it is 13.50 / 1.19 =
        // 11.34, shown as 1134.
        QVERIFY2(got[2].contains(second == u"a"_s ? u";1134;"_s : u";1350;"_s), qPrintable(got[2]));
    }

    // A run fills the blank defaults of its own copy of the settings: the current settings stay
    // as the dialog left them, and the next run takes them as they are then.
    void runWorksOnItsOwnCopyOfTheSettings()
    {
        // One setting holds a single blank and the other is empty; both count as not filled in,
        // and the run uses ZUV and EUR in their place.
        m_settings->values().Edit_Hauptwarengruppe = u" "_s;
        m_settings->values().EDIT_Waehrung.clear();
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        QVERIFY2(Lines(m_run->views().Waren).value(1).startsWith(u"S;;ZUV;"_s),
                 qPrintable(Lines(m_run->views().Waren).join(u'\n')));
        QCOMPARE(m_run->values().Waehrung, u"EUR"_s);
        QCOMPARE(m_settings->values().Edit_Hauptwarengruppe, u" "_s);
        QCOMPARE(m_settings->values().EDIT_Waehrung, QString());

        m_settings->values().Edit_Hauptwarengruppe = u"NEU"_s;
        m_run->StartConversion(u"/daten/liste.xlsx"_s, m_settings->values());
        QVERIFY(Lines(m_run->views().Waren).value(1).startsWith(u"S;;NEU;"_s));
    }
};

} // namespace zz

// Starts the tests with a QCoreApplication only, so nothing used here may need widgets or a
// display.
QTEST_GUILESS_MAIN(zz::TestConversionRun)
#include "TestConversionRun.moc"

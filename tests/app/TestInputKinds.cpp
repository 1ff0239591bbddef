// The kinds of input file that the open dialog offers and drag and drop accepts.

#include "app/InputKinds.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestInputKinds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // None of these paths is created on disk, so the answer has to come from the name alone,
    // whatever the case of its letters.
    void supportedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("supported");
        QTest::newRow("xlsx") << u"/daten/Preisliste.xlsx"_s << true;
        QTest::newRow("xls in upper case") << u"/daten/PREISE.XLS"_s << true;
        QTest::newRow("xlsm in mixed case") << u"Preise.XlSm"_s << true;
        QTest::newRow("dots in the name, xlsx at the end") << u"/a.b/Liste 2024.v2.xlsx"_s << true;
        QTest::newRow("pdf") << u"/daten/Preisliste.pdf"_s << false;
        QTest::newRow("OpenDocument spreadsheet") << u"/daten/Preisliste.ods"_s << true;
        QTest::newRow("csv") << u"/daten/Preisliste.csv"_s << true;
        QTest::newRow("TSV in capitals") << u"/daten/PREISE.TSV"_s << true;
        QTest::newRow("txt") << u"/daten/Preisliste.txt"_s << true;
        QTest::newRow("csv with something after it") << u"/daten/Preisliste.csv.bak"_s << false;
        // The pattern ends in a wildcard: in Preise.xlsx.bak it finds .xl and takes sx.bak as the
        // rest. The .csv.bak row above is refused despite the same ending.
        QTest::newRow("the pattern *.XL* takes what follows, as the dialog does")
            << u"/daten/Preise.xlsx.bak"_s << true;
        QTest::newRow("xl without the dot") << u"/daten/Preisexlsx"_s << false;
        QTest::newRow("no suffix") << u"/daten/Preisliste"_s << false;
        // The slash leaves no file name behind it, so the .xlsx of the folder must not count.
        QTest::newRow("folder named like a workbook, trailing slash") << u"/daten/Ordner.xlsx/"_s << false;
        QTest::newRow("empty path") << QString() << false;
    }

    void supportedFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, supported);
        QCOMPARE(zz::IsSupportedInputFile(path), supported);
    }

    // The dialog's filter lists every readable kind first, then each kind by name with its
    // pattern in every case of its letters.
    void openDialogFilters()
    {
        const QStringList filters = zz::InputFileFilters();
        // The combined entry sits at index 0 and pushes the first kind to index 1. Its two letters
        // give 2 x 2 = 4 spellings of *.XL*.
        QCOMPARE(filters.size(), zz::InputKinds().size() + 1);
        QCOMPARE(filters.at(1), u"Excel Dateien (*.XL* *.Xl* *.xL* *.xl*)"_s);
        QVERIFY2(filters.first().startsWith(u"Alle Preislisten (*.XL* "_s), qPrintable(filters.first()));
        for (const zz::InputKind& kind : zz::InputKinds()) {
            // A pattern is looked for together with its neighbouring characters, so that it cannot
            // pass as part of a longer one. The three forms are a pattern in the middle of the
            // list, at its end and at its start.
            for (const QString& pattern : kind.patterns)
                QVERIFY2(filters.first().contains(u' ' + pattern + u' ') ||
                             filters.first().contains(u' ' + pattern + u')') ||
                             filters.first().contains(u'(' + pattern + u' '),
                         qPrintable(pattern));
        }
    }

    void messageNamesFileAndKinds()
    {
        const QString message = zz::UnsupportedInputMessage(u"/daten/Liste.pdf"_s);
        // The path is expected with the platform's separators, which are backslashes on Windows.
        // Unlike the dialog's filter, the message gives the Excel pattern in one spelling.
        QVERIFY2(message.contains(QDir::toNativeSeparators(u"/daten/Liste.pdf"_s)), qPrintable(message));
        QVERIFY2(message.contains(u"Excel Dateien (*.XL*)"_s), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestInputKinds)
#include "TestInputKinds.moc"

/*
 * Checks the header record that WriteVorlaufsatz puts into the output views, and the run values
 * that ReadSettingsValues derives from the settings. Each test works on a fresh RunFixture: raw
 * texts go into f.run.settings where the case needs them, one of the two functions is called, and
 * the result is read back from f.views, f.values or the log text. The settings must be filled
 * before the call, because that is when they are read. Table-driven tests take their rows from the
 * slot of the same name with _data at its end, which Qt Test runs first.
 */
#include "testsupport/TestHelpers.h"
#include "zurezere/Records.h"
#include "zurezere/RunFixture.h"

#include <QtTest>

using namespace zz;
using namespace zz::test;
using namespace Qt::StringLiterals;

namespace {

// A fixed day, so that the date at the head of the expected records is known: 5 March 2026 is
// written as 050326.
const QDate kRunDate(2026, 3, 5);

QString Blanks(qsizetype n)
{
    return QString(n, u' ');
}

// A text of exactly `n` characters that shows where it was cut: "0123456789012…".
QString Counted(qsizetype n, QChar first = u'0')
{
    QString text;
    // i % 10 restarts the cycle every ten characters: with 'A' as first character the text runs
    // from A to J and then from A again. Counted(41) ends in 0, the character at index 40, so a
    // cut one place off shows in the last character.
    for (qsizetype i = 0; i < n; ++i)
        text.append(QChar(first.unicode() + static_cast<char16_t>(i % 10)));
    return text;
}

} // namespace

class TestRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The header record: the three info texts at their widths, the version and the currency.
    void vorlaufsatz_data()
    {
        // The expected records are put together from parts whose widths can be added up: 8 for the
        // date, 40, 40 and 35 for the three texts, 2 for "04", then the currency. With EUR that
        // makes 8 + 40 + 40 + 35 + 2 + 3 = 128.
        QTest::addColumn<QString>("info1");
        QTest::addColumn<QString>("info2");
        QTest::addColumn<QString>("info3");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("expected");

        const QString date = u"V 050326"_s;
        const QString info22 = u"Sanitaer Grosshandel 1"_s;
        QTest::newRow("22 characters, others empty: 128 characters")
            << info22 << QString() << QString() << u"EUR"_s
            << date + info22 + Blanks(18) + Blanks(40) + Blanks(35) + u"04EUR"_s;
        QTest::newRow("exactly 40 characters stay apart from the second text")
            << Counted(40) << u"Zweite"_s << u"Dritte"_s << u"EUR"_s
            << date + Counted(40) + u"Zweite"_s + Blanks(34) + u"Dritte"_s + Blanks(29) + u"04EUR"_s;
        // A first text longer than 40 is not cut there: it is joined with the second text, and
        // both share 80 columns. Here 41 + 6 characters leave 33 blanks, and the third text still
        // starts at its usual column.
        QTest::newRow("41 characters run on into the second text, padded to 80")
            << Counted(41) << u"Zweite"_s << u"Dritte"_s << u"EUR"_s
            << date + Counted(41) + u"Zweite"_s + Blanks(33) + u"Dritte"_s + Blanks(29) + u"04EUR"_s;
        // The joined text would have 41 + 60 = 101 characters, so only 39 of the second text fit.
        QTest::newRow("41 characters joined with a long second text, cut at 80")
            << Counted(41) << Counted(60, u'A') << QString() << u"EUR"_s
            << date + Counted(41) + Counted(39, u'A') + Blanks(35) + u"04EUR"_s;
        QTest::newRow("long second and third texts cut to 40 and 35")
            << u"Eins"_s << Counted(45) << Counted(50, u'A') << u"EUR"_s
            << date + u"Eins"_s + Blanks(36) + Counted(40) + Counted(35, u'A') + u"04EUR"_s;
        // The currency comes last and is neither padded nor cut, so the length of the record
        // follows it: 125 + 2 = 127 here.
        QTest::newRow("two-character currency: 127 characters")
            << info22 << QString() << QString() << u"SF"_s
            << date + info22 + Blanks(18 + 40 + 35) + u"04SF"_s;
        QTest::newRow("four-character currency: 129 characters")
            << info22 << QString() << QString() << u"EURO"_s
            << date + info22 + Blanks(18 + 40 + 35) + u"04EURO"_s;
        QTest::newRow("texts reach the record trimmed, inner blanks stay")
            << u" \tGross  handel\t "_s << u"  Zwei "_s << u"\r\nDrei\n"_s << u" EUR\t"_s
            << date + u"Gross  handel"_s + Blanks(27) + u"Zwei"_s + Blanks(36) + u"Drei"_s + Blanks(31) +
                   u"04EUR"_s;
        // Widths count characters and not bytes: "5 €" takes 3 of the 40 columns and leaves 37
        // blanks.
        QTest::newRow("euro sign counts as one character")
            << u"5 €"_s << QString() << QString() << u"€"_s
            << date + u"5 €"_s + Blanks(37 + 40 + 35) + u"04€"_s;
        // Trimming comes before the check for an empty currency, so three blanks count as no
        // currency at all.
        QTest::newRow("an emptied currency falls back to EUR")
            << u"Info"_s << QString() << QString() << u"   "_s
            << date + u"Info"_s + Blanks(36 + 40 + 35) + u"04EUR"_s;
    }

    void vorlaufsatz()
    {
        QFETCH(QString, info1);
        QFETCH(QString, info2);
        QFETCH(QString, info3);
        QFETCH(QString, currency);
        QFETCH(QString, expected);

        RunFixture f;
        f.run.settings.InfoText1 = info1;
        f.run.settings.InfoText2 = info2;
        f.run.settings.InfoText3 = info3;
        f.run.settings.EDIT_Waehrung = currency;
        WriteVorlaufsatz(f.run, kRunDate);

        // The same header record opens all four views. Waren has a second line, the main-group
        // record, whose content settingsValues checks.
        QCOMPARE(f.views.Data.count(), 1);
        QCOMPARE(f.views.Data.line(0), expected);
        QCOMPARE(Lines(f.views.Rabatte), QStringList{expected});
        QCOMPARE(Lines(f.views.Preise), QStringList{expected});
        QCOMPARE(f.views.Waren.count(), 2);
        QCOMPARE(f.views.Waren.line(0), expected);
        QCOMPARE(f.views.RichEdit_Error.count(), 0);
        // The CR LF belongs to the searched text: without it a logged length of 1280 would pass
        // for 128.
        QVERIFY2(f.logText().contains(u"Länge Vorlaufsatz:"_s + QString::number(expected.size()) + u"\r\n"_s),
                 qPrintable(f.logText()));
    }

    // The default main-group record and the run values that the header step takes over.
    void settingsValues_data()
    {
        QTest::addColumn<QString>("hwg");
        QTest::addColumn<QString>("hwgLang");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("mainGroupRecord");
        QTest::addColumn<QString>("expectedHwg");
        QTest::addColumn<QString>("expectedUnit");

        QTest::newRow("empty fields take the defaults")
            << QString() << QString() << QString() << u"S;;ZUV;ZUV Hauptwarengruppe;;;"_s << u"ZUV"_s
            << u"ST"_s;
        // A field of blanks or tabs is trimmed first and then treated like an empty one, so this
        // row expects the same three defaults as the row above.
        QTest::newRow("blank fields take the defaults")
            << u"  "_s << u"\t"_s << u" "_s << u"S;;ZUV;ZUV Hauptwarengruppe;;;"_s << u"ZUV"_s << u"ST"_s;
        QTest::newRow("values trimmed, inner blanks kept")
            << u" 10 "_s << u"\tRohre  und Fittings "_s << u" Stück\t"_s << u"S;;10;Rohre  und Fittings;;;"_s
            << u"10"_s << u"Stück"_s;
        QTest::newRow("a semicolon is written unchanged")
            << u"A;B"_s << u"Rohre;Bogen"_s << u"ST"_s << u"S;;A;B;Rohre;Bogen;;;"_s << u"A;B"_s << u"ST"_s;
    }

    void settingsValues()
    {
        QFETCH(QString, hwg);
        QFETCH(QString, hwgLang);
        QFETCH(QString, unit);
        QFETCH(QString, mainGroupRecord);
        QFETCH(QString, expectedHwg);
        QFETCH(QString, expectedUnit);

        RunFixture f;
        f.run.settings.Edit_Hauptwarengruppe = hwg;
        f.run.settings.Edit_Hauptwarengruppelang = hwgLang;
        f.run.settings.DefaultEinheit = unit;
        // Values of a previous run's mapping file stay: the header step does not touch them.
        f.values.WarengruppenBezeichnung = u"Aus der Zuordnung"_s;
        f.values.FaktorLP100 = 1.19;
        WriteVorlaufsatz(f.run, kRunDate);

        QCOMPARE(f.views.Waren.line(1), mainGroupRecord);
        QCOMPARE(f.values.Hauptwarengruppe, expectedHwg);
        QCOMPARE(f.values.Mengeneinheit, expectedUnit);
        QCOMPARE(f.values.WarengruppenBezeichnung, u"Aus der Zuordnung"_s);
        QCOMPARE(f.values.FaktorLP100, 1.19);
    }

    // The run's settings at the moment of the call count, not those stored; the defaults go into
    // the run's own copy.
    void readSettingsValuesTakesCurrentValues()
    {
        RunFixture f;
        f.run.settings.Edit_Hauptwarengruppe = u" "_s;
        f.run.settings.InfoText1 = u"  Erste  Zeile "_s;
        f.run.settings.InfoText2 = u"\tZweite"_s;
        f.run.settings.InfoText3 = u"Dritte\r\n"_s;
        f.run.settings.EDIT_Waehrung = u" CHF "_s;
        // Called directly here, without a record being written, so the values can be checked apart
        // from the record's widths and padding.
        ReadSettingsValues(f.run);
        QCOMPARE(f.values.Info1, u"Erste  Zeile"_s);
        QCOMPARE(f.values.Info2, u"Zweite"_s);
        QCOMPARE(f.values.Info3, u"Dritte"_s);
        QCOMPARE(f.values.Waehrung, u"CHF"_s);
        // The long name is not set in this test; the expected text is the default that also
        // appears in the settingsValues rows.
        QCOMPARE(f.values.HauptwarengruppeLang, u"ZUV Hauptwarengruppe"_s);
        QCOMPARE(f.values.Hauptwarengruppe, u"ZUV"_s);
        // The default is written back into the settings, so code that reads the field after this
        // call finds ZUV and no longer the blank.
        QCOMPARE(f.run.settings.Edit_Hauptwarengruppe, u"ZUV"_s);
    }

    void dateIsDayMonthTwoDigitYear_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("single digits padded") << QDate(2009, 1, 2) << u"V 020109"_s;
        QTest::newRow("end of year") << QDate(2026, 12, 31) << u"V 311226"_s;
    }

    void dateIsDayMonthTwoDigitYear()
    {
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        RunFixture f;
        WriteVorlaufsatz(f.run, date);
        // Only the head of the record is compared, since the rest depends on the settings that the
        // fixture brings along.
        QVERIFY(f.views.Data.line(0).startsWith(expected));
    }
};

// Starts the tests with a QCoreApplication and no GUI. The .moc file has to be included below
// because the class with Q_OBJECT is defined in this .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestRecords)
#include "TestRecords.moc"

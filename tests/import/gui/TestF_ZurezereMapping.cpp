/*
 * Drives a dialog that assigns workbook columns to numbered article fields and checks what it
 * shows, returns, saves and reads back. A FieldMappingRequest carries headings, columns already
 * found and a reader for other heading rows into prepare(); the tests then act on widgets found by
 * object name and compare pick list texts, the column table or collected messages. Field and
 * column numbers start at 1 but pick list items at 0, so item j stands for column j + 1. The file
 * chooser's answerer is state shared between tests, so it is cleared after each one.
 */
#include "import/ColumnMapping.h"
#include "import/FieldCatalogue.h"
#include "import/gui/F_ZurezereMapping.h"
#include "import/gui/MappingFileChooser.h"
#include "import/IntelliMap.h"
#include "support/Error.h"
#include "testsupport/TestHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The pick list of field i is found by its object name, CB_1 for field 1. An unknown number gives
// a null pointer, which callers dereference, so i has to stay within 1 to ArtikelFeldAnzahl.
QComboBox* Combo(const QWidget& dialog, int i)
{
    return dialog.findChild<QComboBox*>(u"CB_"_s + QString::number(i));
}

// Buttons are looked up by object name rather than caption, so only layout() depends on the German
// captions.
QPushButton* Button(const QWidget& dialog, const QString& name)
{
    return dialog.findChild<QPushButton*>(name);
}

// "field=text" of every combo box with a text.
QStringList Choices(const QWidget& dialog)
{
    // Fields are visited in ascending order and empty ones skipped, so expected lists must be
    // sorted by field number and name only the filled fields.
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (!Combo(dialog, i)->currentText().isEmpty())
            entries.append(QString::number(i) + u'=' + Combo(dialog, i)->currentText());
    }
    return entries;
}

// Same form as Choices(), but with column numbers: "5=4" means field 5 takes column 4, that is D.
// A 0 in the table means the field has no column and is left out.
QStringList Entries(const SpaltenIndexTable& table)
{
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (table[i] != 0)
            entries.append(QString::number(i) + u'=' + QString::number(table[i]));
    }
    return entries;
}

// The headings as the workbook writes them, and their keys.
const QStringList Texts{u"Art-Nr"_s,      u"Kurz\ntext"_s,  QString(),
                        u"Warengruppe"_s, u"Listenpreis"_s, u"Art.Nr."_s};
// Texts, Keys and Items run in parallel, one entry for each column A to F. Columns A and F share
// the key ARTNR although their headings differ, and column C has no heading; several tests depend
// on both peculiarities, so a change here shifts their expected values.
const QStringList Keys{u"ARTNR"_s, u"KURZTEXT"_s, QString(), u"WARENGRUPPE"_s, u"LISTENPREIS"_s, u"ARTNR"_s};
const QStringList Items{u"A  Art-Nr"_s,      u"B  Kurz text"_s,   u"C"_s,
                        u"D  Warengruppe"_s, u"E  Listenpreis"_s, u"F  Art.Nr."_s};

// No reader for other heading rows is set, so a dialog prepared with this request alone keeps its
// row number fixed. Tests that change the row add readHeadingRow themselves.
FieldMappingRequest Request(const QStringList& texts = Texts, const QStringList& keys = Keys)
{
    FieldMappingRequest request;
    request.headings = {texts, keys};
    return request;
}

// A workbook of rows for the heading-row selector: the headings of row r are rows[r - 1].
std::function<HeadingRow(int)> RowReader(const QList<QStringList>& rows)
{
    // The outer function keeps its own copy of the rows, so it stays usable after the caller's
    // list is gone. The inner one only refers to that copy, which is enough while ReadHeadingRow
    // runs.
    return [rows](int row) {
        test::StringSink discard;
        return ReadHeadingRow(
            discard,
            [&rows](int r, int c) {
                // Rows and columns count from 1 and the lists from 0. Anything past the end reads
                // as an empty cell, so rows may differ in length and row numbers beyond the last
                // are allowed.
                const QStringList cells = r <= rows.size() ? rows[r - 1] : QStringList();
                return c <= cells.size() ? cells[c - 1] : QString();
            },
            row);
    };
}

// Turns the mouse wheel one notch over `widget` (down for a negative `notches`).
void Wheel(QWidget* widget, int notches)
{
    // The event needs a position inside the widget; the middle is used, given both in the widget's
    // own and in global coordinates.
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    // Qt counts 120 units of angle for one notch of a usual wheel, so -3 notches become -360. The
    // pixel delta stays null, which leaves the angle as the only measure.
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data supplies the rows for the slot of the same name without the ending, which then runs once
// for each row.
class TestF_ZurezereMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test and every data row, also after a failed one. The
    // answerers set below capture local variables by reference, so one left in place would refer
    // to variables that no longer exist.
    void cleanup() { MappingFileChooser::setAnswererForTesting(nullptr); }

    void layout();
    void choicesFilledAndGuessed();
    void okTakesChoicesOver_data();
    void okTakesChoicesOver();
    void intelliMapRestoresGuesses();
    void showFieldMapping_data();
    void showFieldMapping();
    void pickListTexts_data();
    void pickListTexts();
    void enterDoesNotAccept_data();
    void enterDoesNotAccept();
    void expectedHeadingShowsAsTooltip();
    void foundColumnsKept_data();
    void foundColumnsKept();
    void headingRowChangeFillsPickLists();
    void typedHeadingRowRefillsAtOnce();
    void wheelChangesOnlyChosenFields_data();
    void wheelChangesOnlyChosenFields();
    void headingRowThatCannotBeRead();
    void saveMapThenOpenMap();
    void saveMapRefusesWhatCannotBeFoundAgain();
};

void TestF_ZurezereMapping::layout()
{
    // The rows are labelled with the fields' names, whatever heading a mapping file expects.
    TFormZurezereMapping dialog;
    QCOMPARE(dialog.windowTitle(), u"Projekt Feldmapping Verir2ERUDUDOV"_s);
    QCOMPARE(Button(dialog, u"IntelliMap"_s)->text(), u"Intelli Map"_s);
    QCOMPARE(Button(dialog, u"BitBtnOK"_s)->text(), u"OK"_s);
    QCOMPARE(Button(dialog, u"BitbtnCancel"_s)->text(), u"Abbruch"_s);
    QCOMPARE(Button(dialog, u"OpenMap"_s)->text(), u"Öffne Map"_s);
    QCOMPARE(Button(dialog, u"SaveMap"_s)->text(), u"Speichere Map"_s);
    QVERIFY(dialog.findChild<QWidget*>(u"Panel1"_s));
    QVERIFY(dialog.findChild<QScrollArea*>(u"ScrollBox1"_s));
    auto* row = dialog.findChild<QSpinBox*>(u"KopfdatenZeile"_s);
    QVERIFY(row);
    QCOMPARE(row->minimum(), 1);
    QCOMPARE(row->maximum(), 255);
    QCOMPARE(dialog.findChild<QWidget*>(u"PanelKopfdaten"_s)->findChild<QLabel*>()->text(),
             u"Kopfdaten in Excel-Zeile"_s);

    // Positions and visibility mean something only once the window is shown and laid out, so the
    // checks on them wait for it.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(row->isVisible());
    QVERIFY(Button(dialog, u"SaveMap"_s)->isVisible());
    // Starting at the largest int lets field 1 pass whatever its position. From then on each panel
    // must lie strictly above the one before it.
    int previousTop = std::numeric_limits<int>::max();
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        auto* panel = dialog.findChild<QWidget*>(u"Panel_"_s + QString::number(i));
        QVERIFY(panel);
        QVERIFY2(panel->y() < previousTop, "field 27 at the top, field 1 at the bottom");
        previousTop = panel->y();
        const QString caption = panel->findChild<QLabel*>()->text();
        // Fields 1 to 9 carry the mark " (*)" after their name, the others the bare name.
        const QString full = ArtikelFeldName(i) + (i <= 9 ? u" (*)"_s : QString());
        bool elidedByWine = false;
#ifdef Q_OS_WIN
        // Wine has none of Windows' fonts, and its wider stand-in elides long captions: there the
        // caption is the name's beginning and an ellipsis.
        elidedByWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr &&
                       caption.endsWith(QChar(0x2026)) && full.startsWith(caption.chopped(1));
#endif
        if (!elidedByWine)
            QCOMPARE(caption, full);
        QComboBox* combo = Combo(dialog, i);
        // The parent check ties the pick list to its own caption: a list placed in a neighbour's
        // panel would still be found by name, but would fail here.
        QVERIFY(combo && combo->parent() == panel);
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->currentText(), QString());
    }
}

void TestF_ZurezereMapping::choicesFilledAndGuessed()
{
    TFormZurezereMapping dialog;
    dialog.prepare(Request());
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        QComboBox* combo = Combo(dialog, i);
        QStringList items;
        for (int j = 0; j < combo->count(); ++j)
            items.append(combo->itemText(j));
        // Column C has no heading and is still listed. Leaving it out would move every later item
        // by one and break the relation between item index and column number.
        QCOMPARE(items, Items);
        QCOMPARE(combo->toolTip(), ArtikelFeldSynonyme(i));
    }
    // A guess shows the first column with the guessed key.
    QCOMPARE(Choices(dialog), (QStringList{u"1=A  Art-Nr"_s, u"2=B  Kurz text"_s, u"4=D  Warengruppe"_s,
                                           u"5=D  Warengruppe"_s, u"6=E  Listenpreis"_s}));
}

void TestF_ZurezereMapping::okTakesChoicesOver_data()
{
    QTest::addColumn<QStringList>("headerList");
    QTest::addColumn<QStringList>("typed"); // "field=text" typed by the user; "field=#j" picks item j
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("message");

    // Column A and column F both have the key ARTNR; field 1 gets 1, the first of them. Fields 4
    // and 5 both take column 4, so one column may serve several fields.
    QTest::newRow("guesses taken over, the first of two equal keys")
        << Keys << QStringList{} << QStringList{u"1=1"_s, u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s}
        << QString();
    // The typed text is no item text, but regardless of case it equals the key LISTENPREIS of
    // column 5. Field 5 therefore moves from its guess, column 4, to column 5.
    QTest::newRow("a key typed in lower case selects its column")
        << Keys << QStringList{u"5=listenpreis"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"4=4"_s, u"5=5"_s, u"6=5"_s} << QString();
    // Item 4 is the fifth one, "E  Listenpreis", hence column 5. Field 6 keeps the same column
    // from its guess.
    QTest::newRow("an item picked from the list")
        << Keys << QStringList{u"7=#4"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s, u"7=5"_s} << QString();
    // Item 5 is column F, whose key equals that of column A. Expecting 6 shows that the picked
    // position counts; a search by key would end at column 1.
    QTest::newRow("the second of two equal headings picked from the list gives its column")
        << Keys << QStringList{u"1=#5"_s} << QStringList{u"1=6"_s, u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s}
        << QString();
    // Both A and F have the key ARTNR, so only a comparison with the whole item text can lead to
    // column 6.
    QTest::newRow("an item's text typed in full selects that item")
        << Keys << QStringList{u"11=F  Art.Nr."_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s, u"11=6"_s} << QString();
    // "Art.-Nr." is neither an item text nor a key, so field 1 ends up without a column. The
    // message names it, yet the dialog still closes as accepted.
    QTest::newRow("a heading with punctuation selects nothing: message, still OK")
        << Keys << QStringList{u"1=Art.-Nr."_s} << QStringList{u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s}
        << u"Tabelle enthält fehlende notwendige Kopfdaten! \rArtikel-Nr."_s;
    // Item 2 is column C, the one without a heading. Choosing it counts as no column, so field 2
    // disappears from the table and is reported as missing.
    QTest::newRow("the empty item gives no column")
        << Keys << QStringList{u"2=#2"_s} << QStringList{u"1=1"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s}
        << u"Tabelle enthält fehlende notwendige Kopfdaten! \rBezeichnung1"_s;
    // With no columns at all, fields 1, 2 and 5 are named, each after a carriage return. Fields 4
    // and 6 are just as empty here but are not reported.
    QTest::newRow("empty header list") << QStringList{} << QStringList{} << QStringList{}
                                       << u"Tabelle enthält fehlende notwendige Kopfdaten! "
                                          u"\rArtikel-Nr.\rBezeichnung1\rWarengruppenbezeichnung"_s;
}

void TestF_ZurezereMapping::okTakesChoicesOver()
{
    QFETCH(QStringList, headerList);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, table);
    QFETCH(QString, message);

    TFormZurezereMapping dialog;
    QStringList messages;
    dialog.setMessageHandler([&](const QString& text) { messages.append(text); });
    FieldMappingRequest request = Request(headerList.isEmpty() ? QStringList{} : Texts, headerList);
    // Every field is handed in with column 3, whose heading is empty. No expected table contains a
    // 3, so such a column must neither be kept nor stand in the way of a guess.
    request.table.fill(3);
    dialog.prepare(request);
    if (headerList.isEmpty()) {
        for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
            QCOMPARE(Combo(dialog, i)->count(), 0);
    }
    for (const QString& entry : typed) {
        // The entry is split at its first equals sign: "5=listenpreis" gives field 5 and the text
        // "listenpreis", "7=#4" gives field 7 and item 4.
        const qsizetype eq = entry.indexOf(u'=');
        QComboBox* combo = Combo(dialog, entry.left(eq).toInt());
        const QString text = entry.mid(eq + 1);
        if (text.startsWith(u'#')) {
            combo->setCurrentIndex(text.mid(1).toInt());
        } else {
            // Selecting everything first makes the typed characters replace the guess instead of
            // being added to it.
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo->lineEdit(), text);
        }
    }
    Button(dialog, u"BitBtnOK"_s)->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Entries(dialog.columnTable()), table);
    // The comparison covers the whole list, so a message shown twice, or one where none is
    // expected, fails as well.
    QCOMPARE(messages, message.isEmpty() ? QStringList{} : QStringList{message});
}

void TestF_ZurezereMapping::intelliMapRestoresGuesses()
{
    TFormZurezereMapping dialog;
    dialog.prepare(Request());
    const QStringList guesses = Choices(dialog);
    Combo(dialog, 1)->setCurrentIndex(3);
    Combo(dialog, 2)->setEditText(QString());
    // Field 27 has no guess, so the button must also clear a field and not merely refill the
    // guessed ones.
    Combo(dialog, 27)->setEditText(u"frei"_s);
    // Confirms that the edits took effect; otherwise the last comparison would pass even if the
    // button did nothing.
    QVERIFY(Choices(dialog) != guesses);
    Button(dialog, u"IntelliMap"_s)->click();
    QCOMPARE(Choices(dialog), guesses);
}

void TestF_ZurezereMapping::showFieldMapping_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("table");

    // Field 1 keeps the 6 handed in although its guess would be 1, and field 10 keeps its 1
    // although nothing is guessed for it. The remaining entries are guesses.
    QTest::newRow("OK hands the dialog's table back, the columns handed in kept")
        << u"BitBtnOK"_s << true << QStringList{u"1=6"_s, u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s, u"10=1"_s};
    // The guesses were already showing in the dialog, but none of them may reach the caller's
    // table.
    QTest::newRow("Abbruch leaves the table unchanged")
        << u"BitbtnCancel"_s << false << QStringList{u"1=6"_s, u"10=1"_s};
}

void TestF_ZurezereMapping::showFieldMapping()
{
    QFETCH(QString, button);
    QFETCH(bool, result);
    QFETCH(QStringList, table);

    SpaltenIndexTable columns{};
    columns[1] = 6;
    columns[10] = 1;
    bool clicked = false;
    // ShowFieldMapping() returns only after the dialog has closed, so the click is queued
    // beforehand and runs inside the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        QCOMPARE(dialog->windowTitle(), u"Projekt Feldmapping Verir2ERUDUDOV"_s);
        Button(*dialog, button)->click();
        clicked = true;
    });
    QStringList messages;
    FieldMappingRequest request = Request();
    request.table = columns;
    QCOMPARE(ShowFieldMapping(nullptr, request, [&](const QString& text) { messages.append(text); }), result);
    // A failed check inside the timer function leaves only that function, and so does a missing
    // dialog. The flag makes sure the click really happened.
    QVERIFY(clicked);
    QCOMPARE(Entries(request.table), table);
    QCOMPARE(request.headingRow, 1);
    QVERIFY(messages.isEmpty());
}

void TestF_ZurezereMapping::pickListTexts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("text");

    // Column 3 is C. Brackets and case of the heading stay as they are, unlike in the keys used
    // for matching.
    QTest::newRow("letter, two blanks, the heading as written") << 3 << u"Rate (USD)"_s << u"C  Rate (USD)"_s;
    // Letters run from A to Z for 1 to 26, then AA is 27 and AB is 28. Carriage return and line
    // feed each become one blank, hence two between the words.
    QTest::newRow("a line break shows as a blank") << 28 << u"Preis\r\nneu"_s << u"AB  Preis  neu"_s;
    // AZ is 52 and BA is 53, so 54 is BB. Without a heading the two separating blanks are dropped
    // too.
    QTest::newRow("a column without heading shows its letter") << 54 << QString() << u"BB"_s;
}

void TestF_ZurezereMapping::pickListTexts()
{
    QFETCH(int, column);
    QFETCH(QString, heading);
    QFETCH(QString, text);
    QCOMPARE(PickListText(column, heading), text);
}

void TestF_ZurezereMapping::enterDoesNotAccept_data()
{
    QTest::addColumn<QString>("widget");

    QTest::newRow("Enter in a pick list") << u"CB_5"_s;
    QTest::newRow("Enter in the heading row number") << u"KopfdatenZeile"_s;
}

void TestF_ZurezereMapping::enterDoesNotAccept()
{
    QFETCH(QString, widget);

    TFormZurezereMapping dialog;
    QStringList messages;
    dialog.setMessageHandler([&](const QString& text) { messages.append(text); });
    FieldMappingRequest request = Request();
    request.readHeadingRow = RowReader({Texts});
    dialog.prepare(request);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget* target = dialog.findChild<QWidget*>(widget);
    // Keys go to the line edit inside a pick list or number field, as that is the widget which has
    // the focus while a user types.
    if (auto* combo = qobject_cast<QComboBox*>(target))
        target = combo->lineEdit();
    else if (auto* spin = qobject_cast<QSpinBox*>(target))
        target = spin->findChild<QLineEdit*>();
    target->setFocus();
    // Focus can arrive with a delay after it is requested, so the check is repeated until it holds
    // or times out.
    QTRY_VERIFY(target->hasFocus());
    // Return is the key of the main block and Enter that of the number pad; Qt reports them as
    // different keys, so both are tried.
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter);
    QVERIFY(dialog.isVisible());
    // Rejected is also the result of a dialog that has not finished yet, so this check needs the
    // one for visibility before it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(messages.isEmpty());
    // OK itself still accepts.
    Button(dialog, u"BitBtnOK"_s)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestF_ZurezereMapping::expectedHeadingShowsAsTooltip()
{
    // A heading that the run's mapping file expects for a field shows as the tooltip of the
    // field's label; the label keeps the field's name.
    const QString longHeading = u"Warengruppenbezeichnung laut Lieferantenkatalog 2026"_s;
    TFormZurezereMapping dialog;
    FieldMappingRequest request = Request();
    // Only field 5 expects a heading. Field 1 serves as the counterpart whose tooltip must stay
    // empty.
    request.expected[5] = longHeading;
    dialog.prepare(request);
    auto* label = dialog.findChild<QLabel*>(u"Label_5"_s);
    QCOMPARE(label->text(), u"Warengruppenbezeichnung (*)"_s);
    QCOMPARE(label->toolTip(), u"Erwartete Spaltenüberschrift: "_s + longHeading);
    QCOMPARE(dialog.findChild<QLabel*>(u"Label_1"_s)->toolTip(), QString());
    QCOMPARE(dialog.findChild<QLabel*>(u"Label_1"_s)->text(), u"Artikel-Nr. (*)"_s);
}

// The headings of a supplier whose mapping file names WG, WG-Text and Rabatt %: what heading
// matching found stays, IntelliMap fills the rest, also when "Intelli Map" is pressed again.
void TestF_ZurezereMapping::foundColumnsKept_data()
{
    QTest::addColumn<bool>("pressIntelliMap");
    QTest::newRow("on opening") << false;
    QTest::newRow("after changes and Intelli Map") << true;
}

void TestF_ZurezereMapping::foundColumnsKept()
{
    QFETCH(bool, pressIntelliMap);
    const QStringList texts{u"Artikelnummer"_s, u"Text"_s,     u"Rabattgruppe"_s,     u"WG"_s,
                            u"WG-Text"_s,       u"Rabatt %"_s, u"Rabattgruppentext"_s};
    const QStringList keys{u"ARTIKELNUMMER"_s, u"TEXT"_s,   u"RABATTGRUPPE"_s,     u"WG"_s,
                           u"WGTEXT"_s,        u"RABATT"_s, u"RABATTGRUPPENTEXT"_s};
    FieldMappingRequest request = Request(texts, keys);
    // Columns 4, 5 and 6 are handed in as already found for fields 4, 5 and 14. The other choices
    // in the expected list, fields 1, 2, 8 and 13, come from guessing.
    request.table[4] = 4;
    request.table[5] = 5;
    request.table[14] = 6;
    TFormZurezereMapping dialog;
    dialog.prepare(request);
    if (pressIntelliMap) {
        // Field 4 is moved off a column that was handed in, field 13 off a guessed one. The button
        // has to bring back both kinds, so the handed-in columns must outlive the user's changes.
        Combo(dialog, 4)->setCurrentIndex(0);
        Combo(dialog, 13)->setEditText(u"frei"_s);
        Button(dialog, u"IntelliMap"_s)->click();
    }
    QCOMPARE(Choices(dialog),
             (QStringList{u"1=A  Artikelnummer"_s, u"2=B  Text"_s, u"4=D  WG"_s, u"5=E  WG-Text"_s,
                          u"8=A  Artikelnummer"_s, u"13=C  Rabattgruppe"_s, u"14=F  Rabatt %"_s}));
}

void TestF_ZurezereMapping::headingRowChangeFillsPickLists()
{
    const QList<QStringList> rows{{u"Preisliste Mai"_s},
                                  {},
                                  {u"Art.-Nr."_s, u"Kurztext"_s, u"Warengruppe"_s, u"Rate (USD)"_s},
                                  {u"A-1"_s, u"Schraube"_s, u"Schrauben"_s, u"1.50"_s}};
    TFormZurezereMapping dialog;
    FieldMappingRequest request;
    request.headings = RowReader(rows)(1);
    request.readHeadingRow = RowReader(rows);
    dialog.prepare(request);
    auto* spin = dialog.findChild<QSpinBox*>(u"KopfdatenZeile"_s);
    QVERIFY(spin->isEnabled());
    QCOMPARE(spin->value(), 1);
    // Row 1 holds a single heading, so the list has one item although later rows are wider.
    QCOMPARE(Combo(dialog, 1)->count(), 1);

    // Setting the value is enough to read row 3; neither a click nor Enter follows.
    spin->setValue(3);
    QStringList items;
    for (int j = 0; j < Combo(dialog, 7)->count(); ++j)
        items.append(Combo(dialog, 7)->itemText(j));
    QCOMPARE(items,
             (QStringList{u"A  Art.-Nr."_s, u"B  Kurztext"_s, u"C  Warengruppe"_s, u"D  Rate (USD)"_s}));
    // The guesses are made again for the new row.
    QCOMPARE(Combo(dialog, 1)->currentText(), u"A  Art.-Nr."_s);
    // Picks columns 2, 3 and 4 for fields 2, 5 and 6, so the table below does not depend on what
    // is guessed for them. Field 4 is left alone, and its 3 comes from the heading "Warengruppe".
    Combo(dialog, 2)->setCurrentIndex(1);
    Combo(dialog, 5)->setCurrentIndex(2);
    Combo(dialog, 6)->setCurrentIndex(3);
    Button(dialog, u"BitBtnOK"_s)->click();
    QCOMPARE(dialog.headingRow(), 3);
    QCOMPARE(Entries(dialog.columnTable()).mid(0, 4), (QStringList{u"1=1"_s, u"2=2"_s, u"4=3"_s, u"5=3"_s}));
    QCOMPARE(dialog.columnTable()[6], 4);
}

// Each number typed into the heading row reads that row at once; a row without headings says so.
void TestF_ZurezereMapping::typedHeadingRowRefillsAtOnce()
{
    const QList<QStringList> rows{
        {}, {u"Preisliste Mai"_s}, {u"Art.-Nr."_s, u"Kurztext"_s, u"Warengruppe"_s, u"Warengruppe"_s}};
    TFormZurezereMapping dialog;
    FieldMappingRequest request;
    request.headings = RowReader(rows)(1);
    request.readHeadingRow = RowReader(rows);
    dialog.prepare(request);
    // A label counts as visible only while its window is shown, so the dialog has to be open for
    // the checks on the notice line.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* line = dialog.findChild<QLabel*>(u"KeineKopfdaten"_s);
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), u"In Zeile 1 stehen keine Spaltenüberschriften. Geben Sie oben die Zeile an, "
                           u"in der die Überschriften stehen."_s);
    QCOMPARE(Combo(dialog, 1)->count(), 0);

    auto* spin = dialog.findChild<QSpinBox*>(u"KopfdatenZeile"_s);
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    // Replaces the 1 that stands in the field; without the selection the digit would be added to
    // it and name another row.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_3);
    // No Enter, no leaving the field: the lists show row 3, and heading matching's columns there
    // (the last "Warengruppe" for field 4) are kept while the rest is guessed.
    QVERIFY(spin->hasFocus());
    QCOMPARE(Combo(dialog, 1)->count(), 4);
    QVERIFY(!line->isVisible());
    QCOMPARE(Combo(dialog, 1)->currentText(), u"A  Art.-Nr."_s);
    QCOMPARE(Combo(dialog, 4)->currentText(), u"D  Warengruppe"_s);
    QCOMPARE(Combo(dialog, 5)->currentText(), u"C  Warengruppe"_s);

    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_2);
    QCOMPARE(Combo(dialog, 1)->count(), 1);
    QVERIFY(!line->isVisible());
    // After the 2 is deleted the field is empty for a moment. Nothing is checked until the 1 is
    // typed, which leads back to the row without headings and to the notice.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_1);
    QVERIFY(line->isVisible());

    // Without a way to read another row the line only says what is wrong.
    TFormZurezereMapping fixed;
    fixed.prepare(Request(QStringList{}, QStringList{}));
    QCOMPARE(fixed.findChild<QLabel*>(u"KeineKopfdaten"_s)->text(),
             u"In Zeile 1 stehen keine Spaltenüberschriften."_s);
}

// The wheel scrolls the rows; a pick list or the row number changes only once it has the focus.
void TestF_ZurezereMapping::wheelChangesOnlyChosenFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("notches");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<bool>("scrolls");

    // Three notches down, because the rows start at the top and can only move downwards. Field 25
    // is the third from the top and has no guess.
    QTest::newRow("a pick list without the focus scrolls the rows")
        << u"CB_25"_s << false << -3 << false << true;
    // One notch down moves the list from no choice to its first item, which changes the text.
    QTest::newRow("a pick list with the focus changes") << u"CB_25"_s << true << -1 << true << false;
    QTest::newRow("the row number without the focus stays")
        << u"KopfdatenZeile"_s << false << 1 << false << false;
    // One notch up raises the row from 1 to 2. Down would show nothing, as 1 is the minimum.
    QTest::newRow("the row number with the focus changes")
        << u"KopfdatenZeile"_s << true << 1 << true << false;
}

void TestF_ZurezereMapping::wheelChangesOnlyChosenFields()
{
    QFETCH(QString, field);
    QFETCH(bool, focused);
    QFETCH(int, notches);
    QFETCH(bool, changes);
    QFETCH(bool, scrolls);

    TFormZurezereMapping dialog;
    FieldMappingRequest request = Request();
    // A reader is needed to enable the row number, and the second row gives it somewhere to go.
    request.readHeadingRow = RowReader({Texts, Texts});
    dialog.prepare(request);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QScrollBar* bar = dialog.findChild<QScrollArea*>(u"ScrollBox1"_s)->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // If all rows fitted into the window, nothing could scroll and the expectations on scrolling
    // would mean nothing.
    QVERIFY(bar->maximum() > 0);
    auto* widget = dialog.findChild<QWidget*>(field);
    // Strong focus comes by Tab or click. The default of these widgets would also accept it from
    // the wheel, and then turning over them would choose them.
    QCOMPARE(widget->focusPolicy(), Qt::StrongFocus);
    auto* combo = qobject_cast<QComboBox*>(widget);
    auto* spin = qobject_cast<QSpinBox*>(widget);
    // One of the two pointers is null, depending on the field under test, so the state is read
    // from the other as text.
    const auto state = [&] { return combo ? combo->currentText() : QString::number(spin->value()); };
    const QString before = state();
    if (focused) {
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
    }
    Wheel(combo ? static_cast<QWidget*>(combo) : spin, notches);
    QCOMPARE(state() != before, changes);
    QCOMPARE(bar->value() > 0, scrolls);
}

void TestF_ZurezereMapping::headingRowThatCannotBeRead()
{
    TFormZurezereMapping dialog;
    QStringList messages;
    dialog.setMessageHandler([&](const QString& text) { messages.append(text); });
    FieldMappingRequest request = Request();
    // This reader fails for every row, so the single message expected below also shows that
    // prepare() reports no failed reading of its own.
    request.readHeadingRow = [](int row) -> HeadingRow {
        throw Error(u"Die Arbeitsmappe /daten/x.xlsx ist beschädigt: Zeile "_s + QString::number(row));
    };
    dialog.prepare(request);
    dialog.findChild<QSpinBox*>(u"KopfdatenZeile"_s)->setValue(4);
    QCOMPARE(messages, QStringList{u"Die Arbeitsmappe /daten/x.xlsx ist beschädigt: Zeile 4"_s});
    // The lists are emptied, not left with the headings of the row shown before.
    QCOMPARE(Combo(dialog, 1)->count(), 0);

    // Without a way to read other rows the row is fixed.
    TFormZurezereMapping fixed;
    fixed.prepare(Request());
    QVERIFY(!fixed.findChild<QSpinBox*>(u"KopfdatenZeile"_s)->isEnabled());
}

void TestF_ZurezereMapping::saveMapThenOpenMap()
{
    test::TemporaryLog log;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(u"Lieferant.xlsx"_s);
    const QString runMapFile = dir.filePath(u"alt.map"_s);
    // The run's mapping file has a [Static] section that the dialog does not show. The saved file
    // must carry it over, although it gets a different name.
    test::WriteFile(runMapFile, "[Static]\r\nWaehrung=CHF\r\n[Mapping]\r\n1=Nummer\r\n");
    const QList<QStringList> rows{{u"Preisliste"_s},
                                  {u"Nummer"_s, u"Name"_s, u"Gruppe"_s, u"Preis"_s, u"Preis"_s}};
    QStringList titles;
    QStringList offered;
    QString answer = workbook + u".txt"_s;
    // The answer is captured by reference, so assigning to it later decides what the next file
    // dialog returns. Titles and suggested names are collected to check how the chooser was
    // called.
    MappingFileChooser::setAnswererForTesting([&](const QString& title, const QString& suggested) {
        titles.append(title);
        offered.append(suggested);
        return answer;
    });

    TFormZurezereMapping dialog;
    QStringList messages;
    dialog.setMessageHandler([&](const QString& text) { messages.append(text); });
    FieldMappingRequest request;
    request.headings = RowReader(rows)(1);
    request.readHeadingRow = RowReader(rows);
    request.workbookPath = workbook;
    request.mapFile = runMapFile;
    dialog.prepare(request);
    dialog.findChild<QSpinBox*>(u"KopfdatenZeile"_s)->setValue(2);
    Combo(dialog, 1)->setCurrentIndex(0);
    Combo(dialog, 2)->setCurrentIndex(1);
    Combo(dialog, 5)->setCurrentIndex(2);
    // Item 4 is column E, the second of two columns headed "Preis". The file stores only the
    // heading, and reading it back has to give column 5 again.
    Combo(dialog, 7)->setCurrentIndex(4);
    // Field 6 must end up without a column, because the saved file is checked for having no line
    // for it.
    Combo(dialog, 6)->setCurrentIndex(-1);
    Combo(dialog, 6)->setEditText(QString());
    Button(dialog, u"SaveMap"_s)->click();

    QCOMPARE(titles, QStringList{MappingFileChooser::SaveTitle});
    // The suggestion is made from the workbook's path, Lieferant.xlsx.txt, and not from the run's
    // mapping file alt.map.
    QCOMPARE(offered, QStringList{workbook + u".txt"_s});
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(u"Die Mapping-Datei wurde gespeichert: "_s),
             qPrintable(messages.first()));
    const QByteArray content = test::ReadFile(answer);
    QVERIFY2(content.contains("[Static]\r\nWaehrung=CHF\r\n"), content.constData());
    QVERIFY2(content.contains("KopfdatenZeile=2\r\n1=Nummer\r\n2=Name\r\n"), content.constData());
    // The line break in front makes the match start at the beginning of a line; otherwise
    // "17=Preis" or "27=Preis" would count as field 7. The check for field 6 does the same.
    QVERIFY2(content.contains("\r\n7=Preis\r\n"), content.constData());
    // A field without a column is left out: read back, it has none again.
    QVERIFY2(!content.contains("\r\n6="), content.constData());
    const QStringList chosen = Choices(dialog);

    // Another dialog, on row 1: opening the map takes its row and its choices.
    TFormZurezereMapping other;
    other.setMessageHandler([&](const QString& text) { messages.append(text); });
    // The second dialog gets no mapping file and starts on row 1, so row 2 and the choices can
    // come only from opening the saved one.
    request.mapFile.clear();
    other.prepare(request);
    Button(other, u"OpenMap"_s)->click();
    QCOMPARE(titles.last(), MappingFileChooser::OpenTitle);
    QCOMPARE(other.findChild<QSpinBox*>(u"KopfdatenZeile"_s)->value(), 2);
    QCOMPARE(Choices(other), chosen);
    Button(other, u"BitBtnOK"_s)->click();
    QCOMPARE(other.headingRow(), 2);
    QCOMPARE(other.columnTable()[7], 5);

    // Cancelling the file dialog changes nothing; a file that is not there is reported.
    answer.clear();
    Button(other, u"OpenMap"_s)->click();
    answer = dir.filePath(u"fehlt.txt"_s);
    Button(other, u"OpenMap"_s)->click();
    QCOMPARE(messages.last(),
             u"Die Mapping-Datei "_s + QDir::toNativeSeparators(answer) + u" gibt es nicht."_s);
    QCOMPARE(Choices(other), chosen);
    // A file that cannot be read is reported with its cause and changes no choice.
    answer = dir.filePath(u"binaer.txt"_s);
    // The length is given because the text contains a zero byte: 22 bytes in all, of which a plain
    // C string would end after 15.
    test::WriteFile(answer, QByteArray("[Mapping]\r\n1=Nu\0mmer\r\n", 22));
    Button(other, u"OpenMap"_s)->click();
    QVERIFY2(messages.last().contains(QDir::toNativeSeparators(answer)), qPrintable(messages.last()));
    QCOMPARE(Choices(other), chosen);
}

void TestF_ZurezereMapping::saveMapRefusesWhatCannotBeFoundAgain()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"Lieferant.map"_s);
    // The target stays the same for both attempts, so the file's absence and later presence show
    // which of them wrote it.
    MappingFileChooser::setAnswererForTesting([&](const QString&, const QString&) { return target; });
    TFormZurezereMapping dialog;
    QStringList messages;
    dialog.setMessageHandler([&](const QString& text) { messages.append(text); });
    dialog.prepare(Request());
    // Field 1 on the first of two columns headed ARTNR: a mapping file would find the second.
    Button(dialog, u"SaveMap"_s)->click();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().endsWith(u"\nArtikel-Nr.: Spalte A, gefunden würde die Spalte F"_s),
             qPrintable(messages.first()));
    QVERIFY(!QFile::exists(target));
    // Picking the second column makes it savable.
    Combo(dialog, 1)->setCurrentIndex(5);
    Button(dialog, u"SaveMap"_s)->click();
    QVERIFY(QFile::exists(target));
}

} // namespace zz

// Creates the application object the widgets need and runs the test class. Since that class is
// declared in this source file, its moc output has to be included here too.
QTEST_MAIN(zz::TestF_ZurezereMapping)
#include "TestF_ZurezereMapping.moc"

#include "import/FieldCatalogue.h"
#include "import/gui/F_ZurezereMapping.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

QComboBox* Combo(const QWidget& dialog, int i)
{
    return dialog.findChild<QComboBox*>(u"CB_"_s + QString::number(i));
}

QPushButton* Button(const QWidget& dialog, const QString& name)
{
    return dialog.findChild<QPushButton*>(name);
}

// "field=text" of every combo box with a text.
QStringList Choices(const QWidget& dialog)
{
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (!Combo(dialog, i)->currentText().isEmpty())
            entries.append(QString::number(i) + u'=' + Combo(dialog, i)->currentText());
    }
    return entries;
}

QStringList Entries(const SpaltenIndexTable& table)
{
    QStringList entries;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (table[i] != 0)
            entries.append(QString::number(i) + u'=' + QString::number(table[i]));
    }
    return entries;
}

const QStringList Keys{u"ARTNR"_s, u"KURZTEXT"_s, QString(), u"WARENGRUPPE"_s, u"LISTENPREIS"_s, u"ARTNR"_s};

} // namespace

class TestF_ZurezereMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { InitExcelSpaltenNamen(); }
    void cleanupTestCase() { InitExcelSpaltenNamen(); }

    void layout();
    void choicesFilledAndGuessed();
    void okTakesChoicesOver_data();
    void okTakesChoicesOver();
    void intelliMapRestoresGuesses();
    void showFieldMapping_data();
    void showFieldMapping();
};

void TestF_ZurezereMapping::layout()
{
    SetExcelSpaltenName(2, u"Kurzbezeichnung"_s);
    TFormZurezereMapping dialog;
    QCOMPARE(dialog.windowTitle(), u"Projekt Feldmapping Verir2ERUDUDOV"_s);
    QCOMPARE(Button(dialog, u"IntelliMap"_s)->text(), u"Intelli Map"_s);
    QCOMPARE(Button(dialog, u"BitBtnOK"_s)->text(), u"OK"_s);
    QCOMPARE(Button(dialog, u"BitbtnCancel"_s)->text(), u"Abbruch"_s);
    QVERIFY(dialog.findChild<QWidget*>(u"Panel1"_s));
    QVERIFY(dialog.findChild<QScrollArea*>(u"ScrollBox1"_s));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    int previousTop = std::numeric_limits<int>::max();
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        auto* panel = dialog.findChild<QWidget*>(u"Panel_"_s + QString::number(i));
        QVERIFY(panel);
        QVERIFY2(panel->y() < previousTop, "field 27 at the top, field 1 at the bottom");
        previousTop = panel->y();
        const QString caption = panel->findChild<QLabel*>()->text();
        QCOMPARE(caption,
                 i == 2 ? u"Kurzbezeichnung (*)"_s : ArtikelFeldName(i) + (i <= 9 ? u" (*)"_s : QString()));
        QComboBox* combo = Combo(dialog, i);
        QVERIFY(combo && combo->parent() == panel);
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->currentText(), QString());
    }
}

void TestF_ZurezereMapping::choicesFilledAndGuessed()
{
    TFormZurezereMapping dialog;
    dialog.prepare(Keys, SpaltenIndexTable{});
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        QComboBox* combo = Combo(dialog, i);
        QStringList items;
        for (int j = 0; j < combo->count(); ++j)
            items.append(combo->itemText(j));
        QCOMPARE(items, Keys);
        QCOMPARE(combo->toolTip(), ArtikelFeldSynonyme(i));
    }
    QCOMPARE(Choices(dialog), (QStringList{u"1=ARTNR"_s, u"2=KURZTEXT"_s, u"4=WARENGRUPPE"_s,
                                           u"5=WARENGRUPPE"_s, u"6=LISTENPREIS"_s}));
}

void TestF_ZurezereMapping::okTakesChoicesOver_data()
{
    QTest::addColumn<QStringList>("headerList");
    QTest::addColumn<QStringList>("typed"); // "field=text" typed by the user; "field=#j" picks item j
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("message");

    QTest::newRow("guesses taken over, the first of two equal keys")
        << Keys << QStringList{} << QStringList{u"1=1"_s, u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s}
        << QString();
    QTest::newRow("a key typed in lower case selects its column")
        << Keys << QStringList{u"5=listenpreis"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"4=4"_s, u"5=5"_s, u"6=5"_s} << QString();
    QTest::newRow("an item picked from the list")
        << Keys << QStringList{u"7=#4"_s}
        << QStringList{u"1=1"_s, u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s, u"7=5"_s} << QString();
    QTest::newRow("a heading with punctuation selects nothing: message, still OK")
        << Keys << QStringList{u"1=Art.-Nr."_s} << QStringList{u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s}
        << u"Tabelle enthält fehlende notwendige Kopfdaten! \rArtikel-Nr."_s;
    QTest::newRow("the empty item gives no column")
        << Keys << QStringList{u"2=#2"_s} << QStringList{u"1=1"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s}
        << u"Tabelle enthält fehlende notwendige Kopfdaten! \rBezeichnung1"_s;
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
    SpaltenIndexTable handedIn;
    handedIn.fill(3);
    dialog.prepare(headerList, handedIn);
    if (headerList.isEmpty()) {
        for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
            QCOMPARE(Combo(dialog, i)->count(), 0);
    }
    for (const QString& entry : typed) {
        const qsizetype eq = entry.indexOf(u'=');
        QComboBox* combo = Combo(dialog, entry.left(eq).toInt());
        const QString text = entry.mid(eq + 1);
        if (text.startsWith(u'#')) {
            combo->setCurrentIndex(text.mid(1).toInt());
        } else {
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo->lineEdit(), text);
        }
    }
    Button(dialog, u"BitBtnOK"_s)->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Entries(dialog.columnTable()), table);
    QCOMPARE(messages, message.isEmpty() ? QStringList{} : QStringList{message});
}

void TestF_ZurezereMapping::intelliMapRestoresGuesses()
{
    TFormZurezereMapping dialog;
    dialog.prepare(Keys, SpaltenIndexTable{});
    const QStringList guesses = Choices(dialog);
    Combo(dialog, 1)->setCurrentIndex(3);
    Combo(dialog, 2)->setEditText(QString());
    Combo(dialog, 27)->setEditText(u"frei"_s);
    QVERIFY(Choices(dialog) != guesses);
    Button(dialog, u"IntelliMap"_s)->click();
    QCOMPARE(Choices(dialog), guesses);
}

void TestF_ZurezereMapping::showFieldMapping_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("table");

    QTest::newRow("OK hands the dialog's table back")
        << u"BitBtnOK"_s << true << QStringList{u"1=1"_s, u"2=2"_s, u"4=4"_s, u"5=4"_s, u"6=5"_s};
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
    QTimer::singleShot(0, this, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        QCOMPARE(dialog->windowTitle(), u"Projekt Feldmapping Verir2ERUDUDOV"_s);
        Button(*dialog, button)->click();
        clicked = true;
    });
    QStringList messages;
    QCOMPARE(ShowFieldMapping(nullptr, Keys, columns, [&](const QString& text) { messages.append(text); }),
             result);
    QVERIFY(clicked);
    QCOMPARE(Entries(columns), table);
    QVERIFY(messages.isEmpty());
}

} // namespace zz

QTEST_MAIN(zz::TestF_ZurezereMapping)
#include "TestF_ZurezereMapping.moc"

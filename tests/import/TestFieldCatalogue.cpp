/*
 * Pins the catalogue of the 27 article fields and the way an article record stores its values. The
 * catalogue tests compare names, synonyms and field classes by field number, which column tables
 * and mappings rely on, so a changed order shows up here. The record tests assign Unicode text to
 * fixed-size members and read back the Windows-1252 bytes, then check that ClearMaterial empties a
 * filled record. The tests share no state; each builds its own values.
 */
#include "import/FieldCatalogue.h"
#include "support/Material.h"

#include <QtTest>

using namespace zz;
using namespace Qt::StringLiterals;

class TestFieldCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void catalogue_data();
    void catalogue();
    void outOfRangeFieldsAreEmpty();
    void fieldClasses();
    void standardHeadingsAreTheCatalogueNames();
    void fixedText_data();
    void fixedText();
    void clearMaterial();
};

// The position in the list is the field number, counted from 1, so an entry put in the middle
// renumbers those after it. Synonyms are compared as one string, so their order and the blank in
// "Bezeichnung 2" count.
void TestFieldCatalogue::catalogue_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("synonyms");
    const QList<std::pair<QString, QString>> rows = {
        {u"Artikel-Nr."_s, u"Artikel-Nr,Artikelnummer,Artikelnr,Art-Nr,Nummer,Number,Bestell,Nr"_s},
        {u"Bezeichnung1"_s, u"Bezeichnung,Name,Text,Beschreibung,Titel,Produkt,Artikel,Kurztext"_s},
        {u"Bezeichnung2"_s, u"Bezeichnung2,Beschreibung2,Name2,Text2,Artikel2,Bezeichnung 2,Kurztext2"_s},
        {u"Warengruppe"_s, u"Warengruppe,Warengr,WGR,Gruppe"_s},
        {u"Warengruppenbezeichnung"_s,
         u"Warengruppenbezeichnung,Warengruppenbez,Warengruppentext,Produktgruppe,Gruppe"_s},
        {u"Listenpreis"_s, u"Listenpreis,UVP,EVP,Verkauf,Katalog,brutto,PreisEUR"_s},
        {u"Kundenpreis"_s, u"Kundenpreis,HEK,EK-Preis,Einkauf,Netto,EK,Kunden,Einzelpreis"_s},
        {u"Mengeneinheit"_s, u"Mengeneinheit,Einheit,ME,VPE-Bezeichnung,VPE"_s},
        {u"Verpackungseinheit"_s, u"Verpackungseinheit,Verpackung,VE,BasisMe"_s},
        {u"Langtext"_s, u"Langtext,Beschreibung,Ausschreibungstext"_s},
        {u"EAN"_s, u"EAN,Barcode,Strichcode,UPC,Code,GTIN,EAN-Nummer"_s},
        {u"Matchcode"_s, u"Matchcode,Suche,Herstellern,Herstellernummer"_s},
        {u"Rabattgruppe"_s, u"Rabattgruppe,Rabattgr"_s},
        {u"Rabatt"_s, u"Rabatt"_s},
        {u"Rabattgruppenbezeichnung"_s, u"Rabattgruppenbez"_s},
        {u"Staffelmenge1"_s, u"Staffelmenge1"_s},
        {u"Staffelpreis1"_s, u"Staffelpreis1,Staffel"_s},
        {u"Staffelmenge2"_s, u"Staffelmenge2"_s},
        {u"Staffelpreis2"_s, u"Staffelpreis2"_s},
        {u"Staffelmenge3"_s, u"Staffelmenge3"_s},
        {u"Staffelpreis3"_s, u"Staffelpreis3"_s},
        {u"Staffelmenge4"_s, u"Staffelmenge4"_s},
        {u"Staffelpreis4"_s, u"Staffelpreis4"_s},
        {u"Staffelmenge5"_s, u"Staffelmenge5"_s},
        {u"Staffelpreis5"_s, u"Staffelpreis5"_s},
        {u"HauptWarengruppe"_s, u"HauptWarengruppe,HWGR,Hauptwrgr"_s},
        {u"HauptWarengruppeBezeichnung"_s,
         u"HauptWarengruppeBez,HauptWarengruppetext,HauptWarengruppename,hauptgruppe"_s},
    };
    // QCOMPARE leaves the function on failure, so the loop below cannot index past the end of a
    // list that is too short.
    QCOMPARE(rows.size(), ArtikelFeldAnzahl);
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        QTest::addRow("%d %s", i, qPrintable(rows[i - 1].first))
            << i << rows[i - 1].first << rows[i - 1].second;
}

void TestFieldCatalogue::catalogue()
{
    QFETCH(int, field);
    QFETCH(QString, name);
    QFETCH(QString, synonyms);
    QCOMPARE(ArtikelFeldName(field), name);
    QCOMPARE(ArtikelFeldSynonyme(field), synonyms);
    // Every run starts with the catalogue name as the expected heading.
    QCOMPARE(StandardHeadings()[static_cast<std::size_t>(field)], name);
}

// Takes the numbers just outside 1 to 27 and a negative one. They must give empty texts and belong
// to no class, so callers may ask without a range check.
void TestFieldCatalogue::outOfRangeFieldsAreEmpty()
{
    for (const int i : {0, -1, 28}) {
        QVERIFY(ArtikelFeldName(i).isEmpty());
        QVERIFY(ArtikelFeldSynonyme(i).isEmpty());
        QVERIFY(!IsRequiredField(i) && !IsReportedField(i) && !IsDiscountGroupField(i));
    }
}

// Collects the members of each class over the full range, so a field too many fails just like a
// missing one. The classes overlap: 1, 2 and 5 are both required and reported.
void TestFieldCatalogue::fieldClasses()
{
    QList<int> required, reported, discount;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (IsRequiredField(i))
            required.append(i);
        if (IsReportedField(i))
            reported.append(i);
        if (IsDiscountGroupField(i))
            discount.append(i);
    }
    QCOMPARE(required, (QList<int>{1, 2, 5}));
    QCOMPARE(reported, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(discount, (QList<int>{13, 14, 15}));
    // Quantities and prices alternate from field 16 on: step k has its quantity at 14 + 2k and its
    // price at 15 + 2k, so step 5 uses 24 and 25. Comparing names catches a swapped pair.
    for (int k = 1; k <= 5; ++k) {
        QCOMPARE(ArtikelFeldName(StaffelMengeFeld(k)), u"Staffelmenge"_s + QString::number(k));
        QCOMPARE(ArtikelFeldName(StaffelPreisFeld(k)), u"Staffelpreis"_s + QString::number(k));
    }
}

void TestFieldCatalogue::standardHeadingsAreTheCatalogueNames()
{
    const FieldTexts& standard = StandardHeadings();
    // Fields count from 1, so slot 0 exists only to make the field number usable as an index.
    QVERIFY(standard[0].isEmpty());
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        QCOMPARE(standard[static_cast<std::size_t>(i)], ArtikelFeldName(i));
}

// The capacity counts bytes after the conversion to Windows-1252, where each character takes one
// byte.
void TestFieldCatalogue::fixedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("capacity"); // 15 or 4
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("20 characters cut to 15")
        << u"12345678901234567890"_s << 15 << QByteArray("123456789012345");
    QTest::newRow("5 characters cut to 4") << u"ABCDE"_s << 4 << QByteArray("ABCD");
    QTest::newRow("euro is the Windows-1252 euro") << u"5 €"_s << 4 << QByteArray("5 \x80");
    QTest::newRow("Greek letter becomes ?") << u"αβ"_s << 4 << QByteArray("??");
    QTest::newRow("umlaut in Windows-1252") << u"Maß"_s << 4 << QByteArray("Ma\xDF");
    // The character is a surrogate pair, two units in UTF-16, but must give one question mark and
    // not two.
    QTest::newRow("a character outside the BMP is one ?") << u"\U0001F600AB"_s << 4 << QByteArray("?AB");
    // Converting gives "ABC?D", which is then cut to four bytes. Cutting the UTF-16 text first
    // would split the pair after its first half.
    QTest::newRow("cut after converting") << u"ABC\U0001F600D"_s << 4 << QByteArray("ABC?");
    QTest::newRow("empty") << QString() << 15 << QByteArray();
}

void TestFieldCatalogue::fixedText()
{
    QFETCH(QString, text);
    QFETCH(int, capacity);
    QFETCH(QByteArray, bytes);
    // The capacity picks the member: ArtikelNr holds 15 bytes and WG holds 4. A row with another
    // capacity would land in the WG branch.
    TMaterial m;
    if (capacity == 15) {
        m.ArtikelNr = text;
        // Built from data and size, so the comparison needs no terminating zero and also checks
        // the stored length.
        QCOMPARE(QByteArray(m.ArtikelNr.data(), m.ArtikelNr.size()), bytes);
    } else {
        m.WG = text;
        QCOMPARE(QByteArray(m.WG.data(), m.WG.size()), bytes);
        // Reading back gives the stored Windows-1252 characters.
        QCOMPARE(m.WG.toString(), FromCp1252(bytes));
    }
}

// Sets members of each kind (Unicode string, fixed text, number, character, array entry) to values
// other than their cleared state, so a member that ClearMaterial skips is noticed.
void TestFieldCatalogue::clearMaterial()
{
    TMaterial m;
    m.Bezeichnung1 = u"Rohr αβ €"_s; // Unicode strings keep every character
    m.ArtikelNr = u"4711"_s;
    m.Kundenpreis = 12.5L;
    m.Textkennzeichen = u'L';
    m.VPE = 10;
    m.Langtext = u"lang"_s;
    m.Rabatt = u"10"_s;
    // Uses a later entry of the array, because a reset of the first one alone would otherwise
    // pass.
    m.Staffel[4] = {5, 1.25L};
    QCOMPARE(m.Bezeichnung1, u"Rohr αβ €"_s);

    ClearMaterial(m);
    QVERIFY(m.Bezeichnung1.isEmpty() && m.Langtext.isEmpty() && m.Rabatt.isEmpty());
    QVERIFY(m.ArtikelNr.isEmpty());
    QCOMPARE(m.Kundenpreis, 0.0L);
    // Typed zeros here and below give both sides of QCOMPARE the same type.
    QCOMPARE(m.Textkennzeichen, char16_t(0));
    QCOMPARE(m.VPE, std::int64_t(0));
    QCOMPARE(m.Staffel[4].Menge, 0);
    QCOMPARE(m.Staffel[4].Preis, 0.0L);
}

QTEST_GUILESS_MAIN(TestFieldCatalogue)
#include "TestFieldCatalogue.moc"

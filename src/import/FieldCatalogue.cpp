/*
 * Keeps the fixed heading texts and synonym lists of the article fields and sorts field numbers
 * into the groups other code asks about. A text's position in its table is its field number, so
 * entries may only be added or moved together with the ArtikelFeld enum. The two text lookups
 * check the number first and give an empty text outside 1 to 27, whereas the table handed out by
 * StandardHeadings is indexed without a check.
 */
#include "import/FieldCatalogue.h"

#include <array>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

using CatalogueTexts = FieldTexts;

const CatalogueTexts& Names()
{
    // The empty first text fills index 0, so that index 1 is "Artikel-Nr.". A text left out would
    // move all later ones to the wrong field and leave the last entry empty, without a compile
    // error.
    static const CatalogueTexts names = {
        QString(),
        u"Artikel-Nr."_s,
        u"Bezeichnung1"_s,
        u"Bezeichnung2"_s,
        u"Warengruppe"_s,
        u"Warengruppenbezeichnung"_s,
        u"Listenpreis"_s,
        u"Kundenpreis"_s,
        u"Mengeneinheit"_s,
        u"Verpackungseinheit"_s,
        u"Langtext"_s,
        u"EAN"_s,
        u"Matchcode"_s,
        u"Rabattgruppe"_s,
        u"Rabatt"_s,
        u"Rabattgruppenbezeichnung"_s,
        u"Staffelmenge1"_s,
        u"Staffelpreis1"_s,
        u"Staffelmenge2"_s,
        u"Staffelpreis2"_s,
        u"Staffelmenge3"_s,
        u"Staffelpreis3"_s,
        u"Staffelmenge4"_s,
        u"Staffelpreis4"_s,
        u"Staffelmenge5"_s,
        u"Staffelpreis5"_s,
        u"HauptWarengruppe"_s,
        u"HauptWarengruppeBezeichnung"_s,
    };
    return names;
}

const CatalogueTexts& Synonyms()
{
    // Order is priority: matching tries earlier synonyms first, so a short text such as "Nr",
    // which occurs inside many headings, belongs at the end. Fields may share a synonym: "Gruppe"
    // stands under 4 and 5.
    static const CatalogueTexts synonyms = {
        QString(),
        u"Artikel-Nr,Artikelnummer,Artikelnr,Art-Nr,Nummer,Number,Bestell,Nr"_s,
        u"Bezeichnung,Name,Text,Beschreibung,Titel,Produkt,Artikel,Kurztext"_s,
        u"Bezeichnung2,Beschreibung2,Name2,Text2,Artikel2,Bezeichnung 2,Kurztext2"_s,
        u"Warengruppe,Warengr,WGR,Gruppe"_s,
        u"Warengruppenbezeichnung,Warengruppenbez,Warengruppentext,Produktgruppe,Gruppe"_s,
        u"Listenpreis,UVP,EVP,Verkauf,Katalog,brutto,PreisEUR"_s,
        u"Kundenpreis,HEK,EK-Preis,Einkauf,Netto,EK,Kunden,Einzelpreis"_s,
        u"Mengeneinheit,Einheit,ME,VPE-Bezeichnung,VPE"_s,
        u"Verpackungseinheit,Verpackung,VE,BasisMe"_s,
        u"Langtext,Beschreibung,Ausschreibungstext"_s,
        u"EAN,Barcode,Strichcode,UPC,Code,GTIN,EAN-Nummer"_s,
        // kept as designed: original text
        u"Matchcode,Suche,Herstellern,Herstellernummer"_s,
        u"Rabattgruppe,Rabattgr"_s,
        u"Rabatt"_s,
        u"Rabattgruppenbez"_s,
        u"Staffelmenge1"_s,
        u"Staffelpreis1,Staffel"_s,
        u"Staffelmenge2"_s,
        u"Staffelpreis2"_s,
        u"Staffelmenge3"_s,
        u"Staffelpreis3"_s,
        u"Staffelmenge4"_s,
        u"Staffelpreis4"_s,
        u"Staffelmenge5"_s,
        u"Staffelpreis5"_s,
        u"HauptWarengruppe,HWGR,Hauptwrgr"_s,
        u"HauptWarengruppeBez,HauptWarengruppetext,HauptWarengruppename,hauptgruppe"_s,
    };
    return synonyms;
}

bool IsField(int i)
{
    // Index 0 exists in both tables but is no field.
    return i >= 1 && i <= ArtikelFeldAnzahl;
}

} // namespace

QString ArtikelFeldName(int i)
{
    return IsField(i) ? Names()[i] : QString();
}

QString ArtikelFeldSynonyme(int i)
{
    return IsField(i) ? Synonyms()[i] : QString();
}

bool IsRequiredField(int i)
{
    return i == FeldArtikelNr || i == FeldBezeichnung1 || i == FeldWarengruppenbezeichnung;
}

bool IsReportedField(int i)
{
    // Relies on the enum numbering these fields without a gap.
    return i >= FeldArtikelNr && i <= FeldVerpackungseinheit;
}

bool IsDiscountGroupField(int i)
{
    return i >= FeldRabattgruppe && i <= FeldRabattgruppenbezeichnung;
}

const FieldTexts& StandardHeadings()
{
    // A reference to the one shared table; a run that replaces entries must work on a copy.
    return Names();
}

} // namespace zz

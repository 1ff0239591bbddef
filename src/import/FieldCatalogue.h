#pragma once

#include <array>
#include <QString>

namespace zz {

// The 27 article fields, by catalogue number.
enum ArtikelFeld : int {
    FeldArtikelNr = 1,
    FeldBezeichnung1 = 2,
    FeldBezeichnung2 = 3,
    FeldWarengruppe = 4,
    FeldWarengruppenbezeichnung = 5,
    FeldListenpreis = 6,
    FeldKundenpreis = 7,
    FeldMengeneinheit = 8,
    FeldVerpackungseinheit = 9,
    FeldLangtext = 10,
    FeldEAN = 11,
    FeldMatchcode = 12,
    FeldRabattgruppe = 13,
    FeldRabatt = 14,
    FeldRabattgruppenbezeichnung = 15,
    FeldStaffelmenge1 = 16, // quantity of pair k is 14 + 2k, its price 15 + 2k
    FeldHauptWarengruppe = 26,
    FeldHauptWarengruppeBezeichnung = 27,
};

constexpr int ArtikelFeldAnzahl = 27;
// Heading matching looks at the columns 1 to 54 of row 1.
constexpr int MaxSpalten = 54;

// The catalogue names and synonym lists, i from 1 to 27.
QString ArtikelFeldName(int i);
QString ArtikelFeldSynonyme(int i);

bool IsRequiredField(int i); // 1, 2 and 5
bool IsReportedField(int i); // 1 to 9
// Rabattgruppe, Rabatt and Rabattgruppenbezeichnung are read only when all three have a column.
bool IsDiscountGroupField(int i); // 13 to 15

// Graduated-price pair k (1 to 5): quantity field 14 + 2k and price field 15 + 2k, read only
// when both have a column.
constexpr int StaffelMengeFeld(int k)
{
    return 14 + 2 * k;
}
constexpr int StaffelPreisFeld(int k)
{
    return 15 + 2 * k;
}

// One text per catalogue field, index 1 to 27; entry 0 is unused.
using FieldTexts = std::array<QString, ArtikelFeldAnzahl + 1>;

// The expected headings every run starts from: the catalogue names. A run's own mapping file
// replaces single entries of its copy (MappingFile::expectedHeadings); nothing carries them
// from one run to the next.
const FieldTexts& StandardHeadings();

} // namespace zz

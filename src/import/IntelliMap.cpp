/*
 * Proposes a column for each article field from the header keys of a row and turns the choices
 * made in the dialog back into columns. StartingColumns keeps what heading matching found and
 * fills the gaps with RunIntelliMap's guesses; afterwards TakeOverMapping lets ChoiceColumns build
 * the final table, logs it and collects what is missing. Columns count from 1 with 0 for none,
 * while header lists count from 0, hence the steps of one throughout. Fields are handled
 * independently, so several may end up with the same column.
 */
#include "import/IntelliMap.h"

#include "import/ColumnMapping.h"
#include "import/FieldCatalogue.h"
#include "support/Log.h"

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The upper-case synonyms of field i: a comma ends an entry, and so does every run of blanks and
// control characters, so "Bezeichnung 2" gives two entries.
QStringList SynonymEntries(int i)
{
    const QString text = ArtikelFeldSynonyme(i).toUpper();
    QStringList entries;
    QString entry;
    for (const QChar ch : text) {
        if (ch == u',' || ch.unicode() <= 32) {
            // Empty pieces must not get in: an empty text is a substring of every heading and
            // would match the first column.
            if (!entry.isEmpty())
                entries.append(entry);
            entry.clear();
        } else {
            entry.append(ch);
        }
    }
    // The loop stores an entry only at a separator, so the last one is still open here.
    if (!entry.isEmpty())
        entries.append(entry);
    return entries;
}

// HeaderKey needs a sink for its cleaning messages; those about expected headings and synonyms are
// dropped here.
class DiscardingSink : public LineSink {
public:
    void appendLine(const QString&) override {}
};

QString Key(const QString& heading)
{
    DiscardingSink discard;
    return HeaderKey(heading, discard);
}

QString ExpectedHeading(const FieldTexts& expected, int i)
{
    // The default argument of the public functions is a table of empty texts, which this turns
    // into the catalogue names.
    return expected[i].isEmpty() ? ArtikelFeldName(i) : expected[i];
}

// The keys an entry must equal to win outright: the expected heading's, then each synonym's
// (the comma-separated entries of the stored list, so "Bezeichnung 2" is one).
QStringList ExactKeys(const FieldTexts& expected, int i)
{
    QStringList keys{Key(ExpectedHeading(expected, i))};
    for (const QString& synonym : ArtikelFeldSynonyme(i).split(u','))
        keys.append(Key(synonym));
    // A column without a heading has an empty key in the list, and an empty key here would equal
    // it.
    keys.removeAll(QString());
    return keys;
}

} // namespace

FieldTexts RunIntelliMap(const QStringList& headerList, const FieldTexts& expected)
{
    // Keeps the positions of `headerList`, so an index found here is valid there and the choice is
    // returned in its original spelling.
    QStringList upperHeaders;
    upperHeaders.reserve(headerList.size());
    for (const QString& entry : headerList)
        upperHeaders.append(entry.toUpper());

    // The first entry, in column order, equal to one of `keys` (in their order) or, with
    // `substring`, holding it; -1 when none does.
    const auto firstEntry = [&upperHeaders](const QStringList& keys, bool substring) -> qsizetype {
        // Keys are the outer loop, so key order outranks column order: with the keys ARTIKELNR,
        // NUMMER and the headers NUMMER, ARTIKELNR the result is 1, not 0.
        for (const QString& key : keys) {
            for (qsizetype j = 0; j < upperHeaders.size(); ++j) {
                if (substring ? upperHeaders[j].contains(key) : upperHeaders[j] == key)
                    return j;
            }
        }
        return -1;
    };

    FieldTexts choices;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        // All exact keys are tried before any substring. For the field Rabatt with the headers
        // RABATTGRUPPE, RABATT the substring search would stop at the first; the exact one finds
        // the second.
        qsizetype j = firstEntry(ExactKeys(expected, i), false);
        if (j < 0)
            j = firstEntry(SynonymEntries(i), true);
        if (j >= 0)
            choices[i] = headerList[j];
    }
    return choices;
}

SpaltenIndexTable MatchExpectedHeadings(const QStringList& headerList, const FieldTexts& expected)
{
    SpaltenIndexTable table{};
    // With the keys EAN, MENGE, EAN the field EAN gets column 3 here, whereas a guess in
    // StartingColumns gives column 1.
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        // An empty key would match the columns past the list, which hold no heading.
        if (const QString key = Key(ExpectedHeading(expected, i)); !key.isEmpty())
            table[i] = MatchedColumn(headerList, key);
    }
    return table;
}

SpaltenIndexTable StartingColumns(const QStringList& headerList, const SpaltenIndexTable& found,
                                  const FieldTexts& expected)
{
    const FieldTexts guesses = RunIntelliMap(headerList, expected);
    SpaltenIndexTable table{};
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const int column = found[i];
        // The range tests must come first, as they keep the index valid. A column that is outside
        // this list or has no heading in it falls back to the guess, which was copied from the
        // list, so indexOf finds it.
        if (column >= 1 && column <= headerList.size() && !headerList[column - 1].isEmpty())
            table[i] = column;
        else if (!guesses[i].isEmpty())
            table[i] = static_cast<std::int32_t>(headerList.indexOf(guesses[i]) + 1);
    }
    return table;
}

QString FieldRowCaption(int i)
{
    // The mark follows the reported fields, so it also stands at fields that are not required,
    // such as 3.
    return IsReportedField(i) ? ArtikelFeldName(i) + u" (*)"_s : ArtikelFeldName(i);
}

SpaltenIndexTable ChoiceColumns(const FieldTexts& choices, const QStringList& headerList,
                                const SpaltenIndexTable& picked)
{
    SpaltenIndexTable table{};
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const QString& choice = choices[i];
        if (choice.isEmpty())
            continue;
        const int column = picked[i];
        // The pick counts only while its entry still equals the choice. With PREIS, EAN, PREIS and
        // the choice PREIS, a pick of 3 gives 3, while a pick of 2 or 0 falls through to the
        // search and gives 1.
        if (column >= 1 && column <= headerList.size() &&
            headerList[column - 1].compare(choice, Qt::CaseInsensitive) == 0) {
            table[i] = column;
            continue;
        }
        const QString upperChoice = choice.toUpper();
        for (qsizetype j = 0; j < headerList.size(); ++j) {
            if (headerList[j].toUpper() == upperChoice) {
                table[i] = static_cast<std::int32_t>(j + 1);
                break;
            }
        }
    }
    return table;
}

QString TakeOverMapping(const FieldTexts& choices, const QStringList& headerList, const FieldTexts& captions,
                        SpaltenIndexTable& table, const SpaltenIndexTable& picked)
{
    // kept as designed: original text
    WriteLog(u"Intelly Map übernehmen"_s, 1);
    // Comes before the loops, which log from the new table. ChoiceColumns returns a fresh table,
    // so `picked` may be the same object as `table`.
    table = ChoiceColumns(choices, headerList, picked);
    WriteLog(u"FKopfBezeichnungen.count="_s + QString::number(headerList.size()), 1);
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const QString& choice = choices[i];
        if (choice.isEmpty()) {
            // kept as designed: original text
            WriteLog(u"Intelly Mapping nicht möglich für: "_s + ArtikelFeldName(i), 1);
            continue;
        }
        // kept as designed: original text
        WriteLog(u"Intelly MAP Artikel Feld: "_s + captions[i] + u" zu  ExcelSpalteName: "_s + choice, 1);
        // A choice found in no entry has column 0 and must not be used as an index. The log counts
        // from 0: column 4 appears as 3.
        if (const int column = table[i]; column != 0)
            // kept as designed: original text
            WriteLog(u"Intelly Mapping Spalte: "_s + QString::number(column - 1) + u". "_s +
                         headerList[column - 1].toUpper() + u"  nach "_s + ArtikelFeldName(i),
                     1);
    }

    QString missing;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        // The required fields 1, 2 and 5 all lie among the reported ones, so skipping the others
        // loses none.
        if (!IsReportedField(i))
            continue;
        const QString name = ArtikelFeldName(i);
        WriteLog(u"Info Mapping :"_s + name + QString::number(table[i]), 1);
        // With fields 2 and 3 missing, both are logged, but the result names only "Bezeichnung1".
        if (table[i] == 0) {
            WriteLog(u"Info: potentiell fehlende Spalte: "_s + name, 1);
            if (IsRequiredField(i))
                missing += QChar(u'\r') + name;
        }
    }
    return missing;
}

} // namespace zz

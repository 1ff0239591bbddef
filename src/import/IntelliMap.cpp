#include "import/IntelliMap.h"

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
            if (!entry.isEmpty())
                entries.append(entry);
            entry.clear();
        } else {
            entry.append(ch);
        }
    }
    if (!entry.isEmpty())
        entries.append(entry);
    return entries;
}

} // namespace

FieldTexts RunIntelliMap(const QStringList& headerList)
{
    QStringList upperHeaders;
    upperHeaders.reserve(headerList.size());
    for (const QString& entry : headerList)
        upperHeaders.append(entry.toUpper());

    FieldTexts choices;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        bool found = false;
        for (const QString& synonym : SynonymEntries(i)) {
            for (qsizetype j = 0; j < upperHeaders.size() && !found; ++j) {
                if (upperHeaders[j].contains(synonym)) {
                    choices[i] = headerList[j];
                    found = true;
                }
            }
            if (found)
                break;
        }
    }
    return choices;
}

QString FieldRowCaption(int i)
{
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
        if (const int column = table[i]; column != 0)
            // kept as designed: original text
            WriteLog(u"Intelly Mapping Spalte: "_s + QString::number(column - 1) + u". "_s +
                         headerList[column - 1].toUpper() + u"  nach "_s + ArtikelFeldName(i),
                     1);
    }

    QString missing;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (!IsReportedField(i))
            continue;
        const QString name = ArtikelFeldName(i);
        WriteLog(u"Info Mapping :"_s + name + QString::number(table[i]), 1);
        if (table[i] == 0) {
            WriteLog(u"Info: potentiell fehlende Spalte: "_s + name, 1);
            if (IsRequiredField(i))
                missing += QChar(u'\r') + name;
        }
    }
    return missing;
}

} // namespace zz

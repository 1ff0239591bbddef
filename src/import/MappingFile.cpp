#include "import/MappingFile.h"

#include "import/ColumnMapping.h"
#include "import/FieldCatalogue.h"
#include "import/IniFile.h"
#include "support/Error.h"
#include "support/Text.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

class DiscardingSink : public LineSink {
public:
    void appendLine(const QString&) override {}
};

QString Key(const QString& heading)
{
    DiscardingSink discard;
    return HeaderKey(heading, discard);
}

QString ColumnName(int column)
{
    return u"Spalte "_s + ColumnLetters(column);
}

// The heading of a column as the file holds it: the workbook's text on one line, or its key
// where that text would not give the key again.
QString SavedHeading(const HeadingRow& headings, int column)
{
    const QString& key = headings.keys[column - 1];
    QString text = column <= headings.texts.size() ? headings.texts[column - 1] : QString();
    for (QChar& ch : text) {
        if (ch.unicode() < 32)
            ch = u' ';
    }
    text = Trim(text);
    return Key(text) == key ? text : key;
}

const QStringList StaticKeys{u"Hauptwarengruppe"_s, u"WarengruppenBezeichnung"_s, u"Waehrung"_s,
                             u"Mengeneinheit"_s, u"FaktorLP100"_s};

} // namespace

QStringList UnreachableColumns(const HeadingRow& headings, const SpaltenIndexTable& table)
{
    QStringList lines;
    const qsizetype listed = headings.keys.size();
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const int column = table[i];
        const QString key = column >= 1 && column <= listed ? headings.keys[column - 1] : QString();
        const int found = MatchedColumn(headings.keys, key);
        if (column <= 0) {
            // Columns right of the last heading hold no data a field would miss.
            if (found != 0 && found <= listed)
                lines.append(ArtikelFeldName(i) + u": keine Spalte, gefunden würde die "_s +
                             ColumnName(found) + u" ohne Überschrift"_s);
        } else if (key.isEmpty() || found != column) {
            lines.append(ArtikelFeldName(i) + u": "_s + ColumnName(column) + u", gefunden würde die "_s +
                         (found == 0 ? u"keine Spalte"_s : ColumnName(found)));
        }
    }
    return lines;
}

void SaveMappingFile(const QString& path, const HeadingRow& headings, int headingRow,
                     const SpaltenIndexTable& table, const QString& staticSource)
{
    const QStringList unreachable = UnreachableColumns(headings, table);
    if (!unreachable.isEmpty())
        throw Error(
            u"Die Mapping-Datei %1 wird nicht gespeichert: Sie findet Spalten nur über ihre "
            u"Überschrift und fände nicht dieselben Spalten wieder.\n"_s.arg(QDir::toNativeSeparators(path)) +
            unreachable.join(u'\n'));

    QList<IniSection> sections;
    if (!staticSource.isEmpty() && QFileInfo(staticSource).isFile()) {
        const IniFile source(staticSource);
        IniSection statics{u"Static"_s, {}};
        for (const QString& key : StaticKeys) {
            if (source.contains(u"Static"_s, key))
                statics.entries.append({key, Trim(source.value(u"Static"_s, key))});
        }
        if (!statics.entries.isEmpty())
            sections.append(statics);
    }
    IniSection mapping{u"Mapping"_s, {{u"KopfdatenZeile"_s, QString::number(headingRow)}}};
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const int column = table[i];
        mapping.entries.append({QString::number(i), column >= 1 && column <= headings.keys.size()
                                                        ? SavedHeading(headings, column)
                                                        : QString()});
    }
    sections.append(mapping);
    WriteIniFile(
        path, sections,
        {u"Mapping-Datei des ZUREZERE 4.0 Konverters, gespeichert in der Feldzuordnung."_s,
         u"[Mapping]: KopfdatenZeile = Zeile der Überschriften; Feldnummer = Überschrift der Spalte."_s});
}

MappingFileChoices ReadMappingFileChoices(const QString& path)
{
    const IniFile ini(path);
    MappingFileChoices choices;
    choices.headingRow = KopfdatenZeile(ini);
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        choices.expected[i] = Trim(ini.value(u"Mapping"_s, QString::number(i), ExcelSpaltenName(i)));
    return choices;
}

} // namespace zz

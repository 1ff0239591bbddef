/*
 * Translates between a mapping file on disk and the column table of a run. ReadMappingFile parses
 * the sections through IniFile, checks the two numeric values and raises a MappingFileError for an
 * unusable file. SaveMappingFile goes the other way: UnreachableColumns must first report that the
 * headings alone lead back to the same columns, then MappingFileFor builds the content to write.
 * Both directions share the section names, the StaticKeys table and the field numbers as [Mapping]
 * keys, so a change there affects both.
 */
#include "import/MappingFile.h"

#include "import/ColumnMapping.h"
#include "import/FieldCatalogue.h"
#include "import/IniFile.h"
#include "support/Log.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <limits>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

class DiscardingSink : public LineSink {
public:
    void appendLine(const QString&) override {}
};

// HeaderKey wants a sink for its messages; headings are only compared here, so whatever it reports
// is dropped.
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
    // Columns count from 1, the lists from 0. The caller must pass a column within `keys`; `texts`
    // may be shorter, which gives an empty text.
    const QString& key = headings.keys[column - 1];
    QString text = column <= headings.texts.size() ? headings.texts[column - 1] : QString();
    for (QChar& ch : text) {
        // A line break inside a heading would split its one-line entry: “Artikel”, LF, “Nr”
        // becomes “Artikel Nr”.
        if (ch.unicode() < 32)
            ch = u' ';
    }
    text = Trim(text);
    return Key(text) == key ? text : key;
}

const QString StaticSection = u"Static"_s;
const QString MappingSection = u"Mapping"_s;
const QString HeadingRowKey = u"KopfdatenZeile"_s;

// The [Static] keys in the order they are read and written, with their place in MappingStatics.
struct StaticKey {
    QString name;
    // A pointer to member, so that the read and write loops can reach the value in any
    // MappingStatics as `statics.*key.value`.
    std::optional<QString> MappingStatics::*value;
};
const std::array<StaticKey, 5>& StaticKeys()
{
    static const std::array<StaticKey, 5> keys{{
        {u"Hauptwarengruppe"_s, &MappingStatics::Hauptwarengruppe},
        {u"WarengruppenBezeichnung"_s, &MappingStatics::WarengruppenBezeichnung},
        {u"Waehrung"_s, &MappingStatics::Waehrung},
        {u"Mengeneinheit"_s, &MappingStatics::Mengeneinheit},
        {u"FaktorLP100"_s, &MappingStatics::FaktorLP100},
    }};
    return keys;
}

[[noreturn]] void Fail(const QString& path, const QString& cause)
{
    throw MappingFileError(
        u"Die Mapping-Datei %1 kann nicht verwendet werden: %2"_s.arg(QDir::toNativeSeparators(path), cause));
}

int HeadingRowOf(const QString& path, const IniFile& ini)
{
    if (!ini.contains(MappingSection, HeadingRowKey))
        return 1;
    const QString value = ini.value(MappingSection, HeadingRowKey);
    const std::optional<std::int64_t> row = ParseIniNumber(value);
    if (!row || *row < 1 || *row > MaxKopfdatenZeile)
        Fail(path, u"[Mapping] %1=„%2“: erlaubt ist eine ganze Zahl von 1 bis %3."_s.arg(HeadingRowKey, value)
                       .arg(MaxKopfdatenZeile));
    return static_cast<int>(*row);
}

// A list-price divisor the file holds must be one: a whole percentage, 100 for prices as listed.
void CheckFaktor(const QString& path, const MappingStatics& statics)
{
    if (!statics.FaktorLP100)
        return;
    const std::optional<std::int64_t> percent = ParseIniNumber(*statics.FaktorLP100);
    // 0 is refused because prices are divided by the result; the upper bound is the largest number
    // faktor() accepts.
    if (!percent || *percent < 1 || *percent > std::numeric_limits<std::int32_t>::max())
        Fail(path,
             u"[Static] FaktorLP100=„%1“: erlaubt ist eine ganze Zahl von 1 bis %2 (Prozent; 100 "
             u"lässt die Listenpreise unverändert, 119 teilt sie durch 1,19)."_s.arg(*statics.FaktorLP100)
                 .arg(std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// “119” gives 1.19. The range accepted here is all of 32 bits; the lower bound of 1 holds only for
// statics that passed CheckFaktor.
double MappingStatics::faktor() const
{
    if (!FaktorLP100)
        return 1.0;
    const std::optional<std::int64_t> percent = ParseIniNumber(*FaktorLP100);
    if (!percent || *percent < std::numeric_limits<std::int32_t>::min() ||
        *percent > std::numeric_limits<std::int32_t>::max())
        return 1.0;
    return static_cast<double>(*percent) / 100.0;
}

FieldTexts MappingFile::expectedHeadings() const
{
    FieldTexts expected = StandardHeadings();
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        // A heading that is present but empty replaces the standard name too; that is how a file
        // says that a field has no column.
        if (headings[i])
            expected[i] = *headings[i];
    }
    return expected;
}

MappingFile ReadMappingFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        // kept as designed: original text
        WriteLog(u"ExcelMappingfile File not found: "_s + path, 1);
    QString cause;
    const std::optional<IniFile> ini = IniFile::read(path, cause);
    if (!ini)
        Fail(path, cause);
    MappingFile file;
    file.path = path;
    file.headingRow = HeadingRowOf(path, *ini);
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const QString key = QString::number(i);
        if (ini->contains(MappingSection, key))
            file.headings[i] = Trim(ini->value(MappingSection, key));
    }
    for (const StaticKey& key : StaticKeys()) {
        // An entry with an empty value is kept as an empty text, distinct from std::nullopt for an
        // absent key.
        if (ini->contains(StaticSection, key.name))
            file.statics.*key.value = Trim(ini->value(StaticSection, key.name));
    }
    CheckFaktor(path, file.statics);
    return file;
}

void WriteMappingFile(const QString& path, const MappingFile& file)
{
    QList<IniSection> sections;
    IniSection statics{StaticSection, {}};
    for (const StaticKey& key : StaticKeys()) {
        if (const std::optional<QString>& value = file.statics.*key.value)
            statics.entries.append({key.name, *value});
    }
    if (!statics.entries.isEmpty())
        sections.append(statics);
    // The heading row is written even when it is 1, so [Mapping] is never empty.
    IniSection mapping{MappingSection, {{HeadingRowKey, QString::number(file.headingRow)}}};
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (file.headings[i])
            mapping.entries.append({QString::number(i), *file.headings[i]});
    }
    sections.append(mapping);
    WriteIniFile(
        path, sections,
        {u"Mapping-Datei des ZUREZERE 4.0 Konverters, gespeichert in der Feldzuordnung."_s,
         u"[Mapping]: KopfdatenZeile = Zeile der Überschriften; Feldnummer = Überschrift der Spalte."_s});
}

// Replays the lookup a later run would do: it takes the key of the field's column and asks
// MatchedColumn where that leads. With the keys a, b, a and a field on column 1, the last a wins,
// so column 3 is found and the field is reported.
QStringList UnreachableColumns(const HeadingRow& headings, const SpaltenIndexTable& table)
{
    QStringList lines;
    const qsizetype listed = headings.keys.size();
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const int column = table[i];
        // Stays empty for a field without a column or beyond the listed headings; the lookup then
        // shows whether a column with no heading would be picked up.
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

// Does not check that the headings lead back to their columns; SaveMappingFile calls
// UnreachableColumns first for that. `path` stays empty in the result.
MappingFile MappingFileFor(const HeadingRow& headings, int headingRow, const SpaltenIndexTable& table,
                           const MappingStatics& statics)
{
    MappingFile file;
    file.headingRow = headingRow;
    file.statics = statics;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const int column = table[i];
        if (column >= 1 && column <= headings.keys.size())
            file.headings[i] = SavedHeading(headings, column);
        else if (MatchedColumn(headings.keys, Key(ArtikelFeldName(i))) != 0)
            file.headings[i] = QString(); // the catalogue name would find a column: say "none"
    }
    return file;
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
    // Read before the write begins, so the static values are carried over even when `staticSource`
    // and `path` name the same file.
    const MappingStatics statics =
        staticSource.isEmpty() ? MappingStatics{} : ReadMappingFile(staticSource).statics;
    WriteMappingFile(path, MappingFileFor(headings, headingRow, table, statics));
}

MappingFileChoices ReadMappingFileChoices(const QString& path)
{
    MappingFileChoices choices;
    // Set before the read, because an exception skips the assignments below and must leave row 1
    // and the standard headings. Errors other than MappingFileError pass through to the caller.
    choices.expected = StandardHeadings();
    try {
        const MappingFile file = ReadMappingFile(path);
        choices.headingRow = file.headingRow;
        choices.expected = file.expectedHeadings();
    } catch (const MappingFileError& error) {
        choices.error = error.message();
    }
    return choices;
}

} // namespace zz

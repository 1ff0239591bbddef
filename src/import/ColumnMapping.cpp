/*
 * Works out which worksheet column holds which expected field, as a table from field number to
 * 1-based column, with 0 for a field that has none. Headings from the sheet and expected headings
 * are compared by a reduced key, so blanks, punctuation and letter case do not matter. When a
 * required column stays unmatched, the reporter is asked for a mapping, and an accepted table goes
 * through the same missing-column check again before the run may continue.
 */
#include "import/ColumnMapping.h"

#include "import/CellCleaning.h"
#include "import/FieldCatalogue.h"
#include "support/Log.h"
#include "support/Text.h"

#include <array>
#include <QFileInfo>
#include <QStringList>
#include <utility>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// Removes the columns after the last one whose key is not empty.
void TrimHeadingRow(HeadingRow& headings)
{
    // Both lists shrink together, because index c - 1 must mean column c in each. Empty keys
    // between filled ones stay for the same reason: "A", "", "B", "" becomes "A", "", "B".
    while (!headings.keys.isEmpty() && headings.keys.constLast().isEmpty()) {
        headings.keys.removeLast();
        headings.texts.removeLast();
    }
}

// Drops the lines a step appends.
class DiscardingSink : public LineSink {
public:
    void appendLine(const QString&) override {}
};

// Keeps the lines a step appends, to hand them on again later.
class RecordingSink : public LineSink {
public:
    void appendLine(const QString& line) override { lines.append(line); }
    QStringList lines;
};

// The header key of an expected heading, with the messages its cleaning gives.
struct ExpectedKey {
    QString key;
    QStringList messages;
};

} // namespace

QString MappingFileBeside(const QString& workbook)
{
    const QString beside = workbook + u".txt"_s;
    // Without the empty-name test, a file called just ".txt" in the current folder would be found.
    return !workbook.isEmpty() && QFileInfo::exists(beside) ? beside : QString();
}

QString HeaderKey(const QString& heading, LineSink& errors)
{
    // Cleaning touches no letter or digit, so it adds messages but never alters the key. Letters
    // outside ASCII drop out: "Größe" gives "GRE".
    return KeepLettersAndDigits(CleanCellText(heading, false, errors)).toUpper();
}

QString ColumnLetters(int column)
{
    QString letters;
    // There is no zero digit, hence n - 1 in both places: 28 gives B, then 1 gives A, so "AB"; 26
    // gives "Z" and stops. Zero or less gives an empty text.
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

HeadingRow ReadHeadingRow(LineSink& errors, const HeadingCellReader& readCell, int row)
{
    HeadingRow headings;
    // An empty heading does not end the row, so columns behind a gap are still found.
    for (int c = 1; c <= MaxSpalten; ++c) {
        QString text = readCell(row, c);
        headings.keys.append(HeaderKey(text, errors));
        headings.texts.append(std::move(text));
    }
    TrimHeadingRow(headings);
    return headings;
}

int MatchedColumn(const QStringList& keys, const QString& expectedKey)
{
    // Searching from the right lets the last of several equal headings win, as in MapHeaderRow.
    // Columns past the trimmed list count as empty, so an empty expected key can match there.
    for (int c = MaxSpalten; c >= 1; --c) {
        const QString key = c <= keys.size() ? keys[c - 1] : QString();
        if (key == expectedKey)
            return c;
    }
    return 0;
}

QString CheckMissingColumns(const SpaltenIndexTable& table, const FieldTexts& expected, LineSink& errors)
{
    QString missing;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (!IsReportedField(i) || table[i] != 0)
            continue;
        const QString& name = expected[i];
        // Only required fields enter the result, each after a carriage return; other reported
        // fields are just logged. An empty result therefore means the import can go on, not that
        // nothing is missing.
        if (IsRequiredField(i))
            missing += QChar(u'\r') + name;
        const QString line = u"Info: potentiell fehlende Spalte: "_s + name;
        errors.appendLine(line);
        WriteLog(line, 1);
    }
    return missing;
}

bool MapHeaderRow(LineSink& errors, const HeadingCellReader& readCell, HeaderMatch& match,
                  ImportReporter& reporter)
{
    SpaltenIndexTable& table = match.table;
    // Zero means "not found", so a column left from an earlier call would hide a missing one.
    table.fill(0);
    HeadingRow headings;
    headings.keys.reserve(MaxSpalten);
    headings.texts.reserve(MaxSpalten);

    // The expected headings are reduced once; their cleaning messages are repeated for every
    // column, as if each comparison reduced them afresh.
    std::array<ExpectedKey, ArtikelFeldAnzahl + 1> expected;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        RecordingSink messages;
        expected[i].key = HeaderKey(match.expected[i], messages);
        expected[i].messages = std::move(messages.lines);
    }

    for (int c = 1; c <= MaxSpalten; ++c) {
        QString text = readCell(match.headingRow, c);
        const QString h = HeaderKey(text, errors);
        WriteLog(u"Excel Spalte: "_s + QString::number(c) + u": "_s + h, 1);
        headings.keys.append(h);
        headings.texts.append(std::move(text));
        for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
            for (const QString& message : expected[i].messages)
                errors.appendLine(message);
            // The loop runs on after a match: one column may serve several fields with the same
            // key, and a later column overwrites an earlier one. With equal headings in columns 3
            // and 7, the field gets 7.
            if (expected[i].key == h) {
                table[i] = c;
                WriteLog(u"Mapping Excelspalte: "_s + QString::number(c) + u" to "_s + match.expected[i], 1);
            }
        }
    }
    TrimHeadingRow(headings);

    QString missing = CheckMissingColumns(table, match.expected, errors);
    if (!missing.isEmpty()) {
        // kept as designed: original text
        errors.appendLine(u"Start Intelly MAP:"_s + missing);
        // kept as designed: original text
        WriteLog(u"Start Intelly MAP"_s, 1);
        FieldMappingRequest request;
        request.headings = std::move(headings);
        request.headingRow = match.headingRow;
        request.table = table;
        // Copied rather than moved, since the second check below still needs the expected names.
        request.expected = match.expected;
        // Other rows are read for the dialog only: their cleaning messages do not concern the run.
        request.readHeadingRow = [&readCell](int row) {
            DiscardingSink discard;
            return ReadHeadingRow(discard, readCell, row);
        };
        request.workbookPath = match.workbookPath;
        request.mapFile = match.mapFile;
        // When declined, the table and `missing` stay as they were, which leads to the false
        // return below.
        if (reporter.askFieldMapping(request)) {
            table = request.table;
            match.headingRow = request.headingRow;
            // The missing columns listed above are overcome, all or but the ones listed again.
            bool stillMissing = false;
            // Worked out ahead of the second check so that the introducing line comes before the
            // fields it lists.
            for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
                stillMissing = stillMissing || (IsReportedField(i) && table[i] == 0);
            errors.appendLine(stillMissing ? u"Info: Feldmapping übernommen; weiterhin fehlen:"_s
                                           : u"Info: Feldmapping übernommen: alle Spalten sind zugeordnet"_s);
            missing = CheckMissingColumns(table, match.expected, errors);
        } else {
            // kept as designed: original text
            WriteLog(u"Intelly MAP Chancel"_s, 1);
        }
        // kept as designed: original text
        WriteLog(u"End Intelly MAP"_s, 1);
    }
    if (!missing.isEmpty()) {
        const QString text = u"Tabelle enthält fehlende notwendige Kopfdaten! "_s + missing;
        reporter.showMessage(text);
        WriteLog(text, 1);
        return false;
    }
    return true;
}

// For a source with a single heading row, numbered 1; any other row the dialog asks for reads as
// empty. The table is handed back even when the result is false.
bool MapHeaderRow(LineSink& errors, const std::function<QString(int column)>& readHeading,
                  SpaltenIndexTable& table, ImportReporter& reporter, const FieldTexts& expected)
{
    HeaderMatch match;
    match.expected = expected;
    const bool result = MapHeaderRow(
        errors, [&readHeading](int row, int column) { return row == 1 ? readHeading(column) : QString(); },
        match, reporter);
    table = match.table;
    return result;
}

} // namespace zz

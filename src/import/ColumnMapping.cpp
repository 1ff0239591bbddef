#include "import/ColumnMapping.h"

#include "import/CellCleaning.h"
#include "import/FieldCatalogue.h"
#include "import/IniFile.h"
#include "support/Log.h"

#include <array>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

QString TrimText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return (begin == 0 && end == text.size()) ? text : text.sliced(begin, end - begin);
}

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

void ReadColumnMapping(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        WriteLog(u"ExcelMappingfile File not found: "_s + path, 1);
        return;
    }
    WriteLog(u"Lese Mappingfile"_s + path, 1);
    const IniFile ini(path);
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        SetExcelSpaltenName(i, TrimText(ini.value(u"Mapping"_s, QString::number(i), ExcelSpaltenName(i))));
}

QString HeaderKey(const QString& heading, LineSink& errors)
{
    return KeepLettersAndDigits(CleanCellText(heading, false, errors)).toUpper();
}

QString CheckMissingColumns(const SpaltenIndexTable& table, LineSink& errors)
{
    QString missing;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        if (!IsReportedField(i) || table[i] != 0)
            continue;
        const QString name = ExcelSpaltenName(i);
        if (IsRequiredField(i))
            missing += QChar(u'\r') + name;
        const QString line = u"Info: potentiell fehlende Spalte: "_s + name;
        errors.appendLine(line);
        WriteLog(line, 1);
    }
    return missing;
}

bool MapHeaderRow(LineSink& errors, const std::function<QString(int column)>& readHeading,
                  SpaltenIndexTable& table, RunReporter& reporter)
{
    table.fill(0);
    QStringList headerList;
    headerList.reserve(MaxSpalten);

    // The expected headings are reduced once; their cleaning messages are repeated for every
    // column, as if each comparison reduced them afresh.
    std::array<ExpectedKey, ArtikelFeldAnzahl + 1> expected;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        RecordingSink messages;
        expected[i].key = HeaderKey(ExcelSpaltenName(i), messages);
        expected[i].messages = std::move(messages.lines);
    }

    for (int c = 1; c <= MaxSpalten; ++c) {
        const QString h = HeaderKey(readHeading(c), errors);
        WriteLog(u"Excel Spalte: "_s + QString::number(c) + u": "_s + h, 1);
        headerList.append(h);
        for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
            for (const QString& message : expected[i].messages)
                errors.appendLine(message);
            if (expected[i].key == h) {
                table[i] = c;
                WriteLog(u"Mapping Excelspalte: "_s + QString::number(c) + u" to "_s + ExcelSpaltenName(i),
                         1);
            }
        }
    }
    while (!headerList.isEmpty() && headerList.constLast().isEmpty())
        headerList.removeLast();

    QString missing = CheckMissingColumns(table, errors);
    if (!missing.isEmpty()) {
        errors.appendLine(u"Start Intelly MAP:"_s + missing);
        WriteLog(u"Start Intelly MAP"_s, 1);
        if (reporter.showFieldMapping(headerList, table))
            missing = CheckMissingColumns(table, errors);
        else
            WriteLog(u"Intelly MAP Chancel"_s, 1);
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

} // namespace zz

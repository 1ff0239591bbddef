#pragma once

// The work of each fuzz target, shared by the libFuzzer executables and the regression test
// (which replays the kept inputs without libFuzzer). Each entry takes the raw input, runs the
// code under test and checks properties that must hold for every input; it returns what broke,
// or an empty text when everything held. Crashes and sanitizer reports speak for themselves.

#include "../tests/testsupport/XlsBuilder.h"
#include "FuzzInput.h"
#include "import/CellCleaning.h"
#include "import/ColumnMapping.h"
#include "import/csv/CsvCellSource.h"
#include "import/FieldCatalogue.h"
#include "import/IniFile.h"
#include "import/MappingFile.h"
#include "import/ods/OdsCellSource.h"
#include "import/ods/OdsContentParser.h"
#include "import/SpreadsheetReader.h"
#include "import/xls/XlsCellSource.h"
#include "import/xlsx/SharedStringTable.h"
#include "import/xlsx/XlsxCellSource.h"
#include "import/xlsx/XlsxSheetParser.h"
#include "settings/ZurezereSettings.h"
#include "support/Error.h"
#include "support/Locale.h"
#include "support/Material.h"
#include "support/Numbers.h"
#include "zurezere/ArticleConverter.h"
#include "zurezere/TextShaping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>
#include <zip.h>

namespace zz::fuzz {

using namespace Qt::StringLiterals;

namespace detail {

class CollectingSink : public LineSink {
public:
    void appendLine(const QString& line) override { lines.append(line); }
    QStringList lines;
};

// Restores the process-wide state an entry touches, whatever way it leaves.
class StateGuard {
public:
    StateGuard() = default;
    ~StateGuard() { SetDecimalSeparatorForTesting(std::nullopt); }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;
};

// A folder of the process for files the entries write; removed at exit.
inline const QTemporaryDir& ScratchDir()
{
    static const QTemporaryDir dir;
    return dir;
}

inline QString Visible(const QString& text)
{
    QString shown;
    for (const QChar c : text.left(200)) {
        if (c.unicode() < 32 || c.unicode() >= 127)
            shown += u"\\u%1"_s.arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}

inline bool IsTrimmed(QStringView text)
{
    return text.isEmpty() || (text.front().unicode() > 32 && text.back().unicode() > 32);
}

inline bool IsRemovedChar(QChar c)
{
    return QStringView(u"[\\]^{|}~").contains(c);
}

} // namespace detail

// The mapping file: the same bytes read from memory and through a file must give the same
// expected headings, no value may hold a line break, and heading matching over a row made of
// the input's lines must give the columns an exhaustive comparison gives.
inline QString RunMapping(const std::uint8_t* data, std::size_t size)
{
    using namespace detail;
    const StateGuard guard;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniFile ini = IniFile::fromData(bytes);

    // Reading through a file costs a buffer of the largest file size each time; one input in
    // eight takes that way, the rest is read from memory only.
    const bool throughFile = size % 8 == 0;
    const QString path = throughFile ? ScratchDir().filePath(u"mapping.txt"_s) : QString();
    if (throughFile) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return u"cannot write the scratch mapping file "_s + path;
    }
    FieldTexts expected = StandardHeadings();
    bool fromFile = false;
    if (throughFile) {
        try {
            expected = ReadMappingFile(path).expectedHeadings();
            fromFile = true;
        } catch (const MappingFileError&) {
            // A file the run refuses (no text, a heading row out of range): memory alone counts.
        }
    }
    if (!fromFile) {
        for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
            expected[i] = Trim(ini.value(u"Mapping"_s, QString::number(i), ArtikelFeldName(i)));
    }
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const QString value = ini.value(u"mApPiNg"_s, QString::number(i), ArtikelFeldName(i));
        if (value.contains(u'\n') || value.contains(u'\r'))
            return u"value %1 holds a line break: %2"_s.arg(i).arg(Visible(value));
        const QString& heading = expected[i];
        if (heading != Trim(value))
            return u"heading %1 from the file %2 differs from memory %3"_s.arg(i).arg(Visible(heading),
                                                                                      Visible(Trim(value)));
    }

    // Row 1: the input's lines, one per column.
    const QList<QByteArray> parts = bytes.split('\n');
    QStringList headings;
    for (const QByteArray& part : parts)
        headings.append(QString::fromUtf8(part));
    const auto readHeading = [&headings](int column) {
        return column <= headings.size() ? headings.at(column - 1) : QString();
    };
    CollectingSink errors;
    SilentImportReporter reporter;
    SpaltenIndexTable table{};
    const bool complete = MapHeaderRow(errors, readHeading, table, reporter, expected);

    CollectingSink ignored;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const QString key = HeaderKey(expected[i], ignored);
        int lastMatch = 0;
        for (int c = 1; c <= MaxSpalten; ++c) {
            if (HeaderKey(readHeading(c), ignored) == key)
                lastMatch = c;
        }
        if (table[i] != lastMatch)
            return u"field %1 got column %2, the last matching column is %3"_s.arg(i).arg(table[i]).arg(
                lastMatch);
    }
    const bool required =
        table[FeldArtikelNr] != 0 && table[FeldBezeichnung1] != 0 && table[FeldWarengruppenbezeichnung] != 0;
    if (complete != required)
        return u"heading matching says %1 with the required columns %2, %3, %4"_s
            .arg(complete ? u"yes"_s : u"no"_s)
            .arg(table[FeldArtikelNr])
            .arg(table[FeldBezeichnung1])
            .arg(table[FeldWarengruppenbezeichnung]);
    if (!complete && reporter.messages().isEmpty())
        return u"a table without required columns was rejected silently"_s;
    return {};
}

// Cell cleaning and number reading under one decimal separator.
inline QString CheckCellCleaning(const QString& raw, bool keepLineBreaks)
{
    using namespace detail;
    CollectingSink errors;
    const QString cleaned = CleanCellText(raw, keepLineBreaks, errors);
    for (const QChar c : cleaned) {
        if (c == u';' || IsRemovedChar(c) || (!keepLineBreaks && (c == u'\n' || c == u'\r')))
            return u"cleaned text keeps %1: %2"_s.arg(Visible(QString(c)), Visible(cleaned));
    }
    if (!IsTrimmed(cleaned))
        return u"cleaned text not trimmed: "_s + Visible(cleaned);
    qsizetype removed = 0;
    for (const QChar c : raw)
        removed += IsRemovedChar(c) ? 1 : 0;
    qsizetype removedMessages = 0;
    for (const QString& line : errors.lines)
        removedMessages += line.startsWith(u"Info: Ungültiges Zeichen "_s) ? 1 : 0;
    if (removedMessages != removed)
        return u"%1 characters removed, %2 messages"_s.arg(removed).arg(removedMessages);
    // The reader's form, on a view, gives the same text and messages.
    CollectingSink viewErrors;
    QString owned;
    const QStringView viewCleaned = CleanCellText(QStringView(raw), keepLineBreaks, viewErrors, owned);
    if (viewCleaned != cleaned || viewErrors.lines != errors.lines)
        return u"cleaning a view gives another result: "_s + Visible(viewCleaned.toString());
    CollectingSink again;
    if (CleanCellText(cleaned, keepLineBreaks, again) != cleaned || !again.lines.isEmpty())
        return u"cleaning a cleaned text changes it: "_s + Visible(cleaned);
    if (HeaderKey(raw, again).size() > raw.size())
        return u"a header key is longer than its heading"_s;

    CollectingSink moneyMessages;
    const long double money = ParseMoney(cleaned, moneyMessages);
    if (std::isnan(money))
        return u"money reads as NaN: "_s + Visible(cleaned);
    if (std::isinf(money))
        return u"money reads as infinite: "_s + Visible(cleaned);
    // Whole hundredths, up to the precision of a double.
    const long double cents = money * 100.0L;
    if (std::fabs(cents - std::nearbyint(cents)) > std::max(1e-6L, std::fabs(cents) * 1e-15L))
        return u"money not in hundredths: "_s + Visible(cleaned);
    if (moneyMessages.lines.size() > 2 || (cleaned.isEmpty() && !moneyMessages.lines.isEmpty()))
        return u"money gave %1 messages for: %2"_s.arg(moneyMessages.lines.size()).arg(Visible(cleaned));
    if (moneyMessages.lines.size() == 2 && money != 0)
        return u"money failed but is not 0: "_s + Visible(cleaned);

    const std::optional<std::int64_t> whole = ParseWholeNumber(cleaned);
    if (ReadInt64(cleaned, 1) != whole.value_or(1) || ReadInt64(cleaned, -7) != whole.value_or(-7))
        return u"ReadInt64 differs from the whole-number syntax: "_s + Visible(cleaned);
    const bool fits32 = whole && *whole >= std::numeric_limits<std::int32_t>::min() &&
                        *whole <= std::numeric_limits<std::int32_t>::max();
    if (ReadInt32(cleaned, 0) != (fits32 ? std::int32_t(*whole) : 0) ||
        ReadInt32(cleaned, 3) != (fits32 ? std::int32_t(*whole) : 3))
        return u"ReadInt32 differs from the whole-number syntax: "_s + Visible(cleaned);
    if (whole) {
        if (ParseWholeNumber(QString::number(*whole)) != whole)
            return u"whole number does not read back: "_s + QString::number(*whole);
        const QString hex =
            (*whole < 0 ? u"-0x"_s : u"0x"_s) +
            QString::number(*whole < 0 ? 0 - std::uint64_t(*whole) : std::uint64_t(*whole), 16);
        if (ParseWholeNumber(hex) != whole)
            return u"hexadecimal does not read back: "_s + hex;
    }
    return {};
}

inline QString RunCellCleaning(const std::uint8_t* data, std::size_t size)
{
    const detail::StateGuard guard;
    FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    const QString raw = (flags & 1) ? in.restAsUtf16()
                                    : QString::fromUtf8(reinterpret_cast<const char*>(data) + 1,
                                                        qsizetype(size > 0 ? size - 1 : 0));
    for (const QChar separator : {QChar(u','), QChar(u'.')}) {
        SetDecimalSeparatorForTesting(separator);
        for (const bool keepLineBreaks : {false, true}) {
            const QString failure = CheckCellCleaning(raw, keepLineBreaks);
            if (!failure.isEmpty())
                return u"separator '%1', keep line breaks %2: "_s.arg(separator).arg(keepLineBreaks ? 1 : 0) +
                       failure;
        }
    }
    return {};
}

// Wrapping only inserts the break string: with a break string that the line does not hold,
// removing it gives the line back, it never splits a surrogate pair, and it ends no piece
// inside a backspace-bracketed stretch.
inline QString RunWrap(const std::uint8_t* data, std::size_t size)
{
    using namespace detail;
    FuzzInput in(data, size);
    const int maxColumn = int(in.byte() % 100) - 2;
    BreakCharSet breakChars;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = in.byte();
        breakChars.set(b < 8 ? (u"\t\n\r ,;-\x08"[b]) : b);
    }
    const QString line = in.restAsUtf16();

    // A mark that the line does not hold: a private-use character.
    char16_t mark = 0xE000;
    while (line.contains(QChar(mark)))
        ++mark;
    const QString breakString(QChar{mark});
    const QString wrapped = WrapAtBreakChars(line, breakString, breakChars, maxColumn);
    if (QString(wrapped).remove(QChar(mark)) != line)
        return u"wrapping changed the text: "_s + Visible(line);
    bool noBreak = false;
    for (qsizetype i = 0; i < wrapped.size(); ++i) {
        const QChar c = wrapped.at(i);
        if (c == QChar(u'\b'))
            noBreak = !noBreak;
        if (c != QChar(mark))
            continue;
        if (i > 0 && i + 1 < wrapped.size() && wrapped.at(i - 1).isHighSurrogate() &&
            wrapped.at(i + 1).isLowSurrogate())
            return u"surrogate pair split at %1: "_s.arg(i) + Visible(line);
        if (noBreak)
            return u"break inside a backspace stretch at %1: "_s.arg(i) + Visible(line);
        if (i + 1 == wrapped.size())
            return u"break string after the last piece: "_s + Visible(line);
    }

    // Break strings the line may hold (existing breaks): only that it ends.
    for (const QString& existing : {u"\n"_s, u"\r\n"_s, u"\b"_s})
        (void)WrapAtBreakChars(line, existing, breakChars, maxColumn);

    // The long-text wrapping as a conversion uses it: blanks collapsed, no line breaks.
    QString text = line;
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    text = Trim(ReplaceEvery(u"  "_s, u" "_s, text));
    const QString wrappedLong = WrapLongText(text);
    if (!IsTrimmed(wrappedLong))
        return u"wrapped long text not trimmed: "_s + Visible(text);
    QString joined = wrappedLong;
    joined.remove(u'\n');
    if (joined != text)
        return u"wrapped long text lost characters: "_s + Visible(text);
    const QStringList pieces = wrappedLong.split(u'\n');
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (piece.isEmpty() || !QStringView(u"\t ,;").contains(piece.back()))
            return u"piece %1 does not end at a break character: "_s.arg(i) + Visible(text);
    }
    return {};
}

// Articles filled from the input, converted in one run: every record line is one line with the
// field count of its kind, groups are written once, and only prices beyond 64 bits fail.
inline QString RunConvert(const std::uint8_t* data, std::size_t size)
{
    using namespace detail;
    const StateGuard guard;
    FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    SetDecimalSeparatorForTesting((flags & 1) ? QChar(u',') : QChar(u'.'));

    static const QString settingsPath = ScratchDir().filePath(u"settings.ini"_s);
    ZurezereSettings settings(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat), u"Fuzz"_s);
    settings.values().CB_NOWRAP = (flags & 2) != 0;

    RunValues values;
    Views views;
    SilentReporter reporter;
    RunContext run{values, views, settings.values(), reporter};
    CollectingSink ignored;
    // The reader hands over cleaned cells; only the long text may keep its line breaks.
    const auto cell = [&](bool longText = false) {
        return CleanCellText(in.text(), longText && settings.values().CB_NOWRAP, ignored);
    };
    values.Hauptwarengruppe = cell().left(3);
    values.WarengruppenBezeichnung = cell();
    values.Mengeneinheit = cell();
    static constexpr double factors[] = {1.0, 1.19, 0.0, 0.01, -1.0, 1e308};
    values.FaktorLP100 = factors[(flags >> 2) % 6];
    values.ArticleCount = (flags & 0x20) ? 99 : 0;

    const int articles = 1 + in.byte() % 6;
    for (int a = 0; a < articles && !in.atEnd(); ++a) {
        TMaterial m;
        m.ArtikelNr = cell();
        m.Bezeichnung1 = cell();
        m.Bezeichnung2 = cell();
        m.ME = cell();
        m.Kundenpreis = in.amount();
        m.Listenpreis = in.amount();
        m.HWG = cell();
        m.HWGBezeichnung = cell();
        m.WG = cell();
        m.WGBezeichnung = cell();
        m.VPE = in.raw<std::int64_t>();
        m.Langtext = cell(true);
        m.EAN = cell();
        m.Matchcode = cell();
        m.Rabattgruppe = cell();
        m.Rabatt = cell();
        m.RabattgruppenBez = cell();
        const std::uint8_t staffeln = in.byte() % 6;
        for (int k = 0; k < staffeln; ++k) {
            m.Staffel[k].Menge = in.raw<std::int32_t>();
            m.Staffel[k].Preis = in.amount();
        }

        const std::int32_t countBefore = values.ArticleCount;
        const qsizetype dataBefore = views.Data.count();
        try {
            ConvertArticle(run, m);
        } catch (const Error& error) {
            const bool overflow =
                !ToHundredths(m.Kundenpreis) || !ToHundredths(m.Listenpreis) ||
                (values.FaktorLP100 != 1.0 &&
                 !ToHundredths(m.Listenpreis / static_cast<long double>(values.FaktorLP100)));
            if (!overflow)
                return u"article %1 failed: %2"_s.arg(a).arg(error.message());
            continue;
        }
        if (values.ArticleCount != countBefore + 1)
            return u"article %1 was not counted"_s.arg(a);
        // The article's own lines: T records, then one A and one B record, then Z records.
        QString kinds;
        for (qsizetype i = dataBefore; i < views.Data.count(); ++i)
            kinds += views.Data.line(i).at(0);
        qsizetype k = 0;
        while (k < kinds.size() && kinds.at(k) == u'T')
            ++k;
        if (kinds.mid(k, 2) != u"AB"_s || kinds.mid(k + 2).count(u'Z') != kinds.size() - k - 2)
            return u"article %1 gave the records %2"_s.arg(a).arg(kinds);
    }

    // Every record is one line with the field count of its kind.
    const auto fieldCount = [](const QString& line) { return line.count(u';') + 1; };
    struct Expected {
        const LineList* view;
        QChar kind;
        qsizetype fields;
    };
    const Expected expected[] = {{&views.Waren, u'S', 7},  {&views.Data, u'T', 11}, {&views.Data, u'A', 14},
                                 {&views.Data, u'B', 17},  {&views.Data, u'Z', 12}, {&views.Preise, u'P', 31},
                                 {&views.Rabatte, u'R', 7}};
    for (const LineList* view : {&views.Waren, &views.Data, &views.Preise, &views.Rabatte}) {
        for (qsizetype i = 0; i < view->count(); ++i) {
            const QString line = view->line(i);
            if (line.contains(u'\n') || line.contains(u'\r'))
                return u"a record holds a line break: "_s + Visible(line);
            bool known = false;
            for (const Expected& e : expected) {
                if (e.view == view && !line.isEmpty() && line.at(0) == e.kind) {
                    known = true;
                    if (fieldCount(line) != e.fields)
                        return u"a record has %1 fields, not %2: "_s.arg(fieldCount(line)).arg(e.fields) +
                               Visible(line);
                }
            }
            if (!known)
                return u"an unexpected record: "_s + Visible(line);
        }
    }

    // Groups are written once; the prefix test answers as a scan of the lines does.
    for (const LineList* view : {&views.Waren, &views.Rabatte}) {
        QStringList lines;
        for (qsizetype i = 0; i < view->count(); ++i)
            lines.append(view->line(i));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            // The test text: the whole record for a main group, up to the fourth field otherwise.
            const bool productGroup = line.startsWith(u"S;;"_s) && line.section(u';', 3, 3).isEmpty();
            const int separators = productGroup ? 5 : line.startsWith(u"R;;"_s) ? 4 : 0;
            qsizetype cut = separators == 0 ? line.size() : 0;
            for (int n = 0; n < separators; ++n)
                cut = line.indexOf(u';', cut) + 1;
            const QString test = line.left(cut);
            for (qsizetype j = 0; j < i; ++j) {
                if (lines.at(j).startsWith(test))
                    return u"a group written twice: "_s + Visible(line);
            }
            for (qsizetype length : {qsizetype(0), line.size() / 2, line.size()}) {
                if (!view->hasLineStartingWith(line.left(length)))
                    return u"the prefix test misses a line: "_s + Visible(line.left(length));
            }
            const QString longer = line + u"\u00e4"_s;
            bool scan = false;
            for (const QString& other : lines)
                scan = scan || other.startsWith(longer);
            if (view->hasLineStartingWith(longer) != scan)
                return u"the prefix test differs from a scan: "_s + Visible(longer);
        }
    }
    return {};
}

namespace detail {

// Reading single cells in row order gives what reading the whole sheet gave.
template <typename Source = XlsxCellSource> QString CheckCellReads(const QString& path)
{
    Source source;
    try {
        source.open(path);
    } catch (const Error&) {
        return {};
    }

    // The whole sheet; positions seen twice make single reads ambiguous, so they end the check.
    std::map<std::pair<int, int>, QString> cells; // (row, column) -> text
    bool unique = true;
    QString failure;
    try {
        source.forEachCell([&](int column, int row, const QString& text) {
            if (column < 0 || column >= XlsxMaxColumns || row < 0 || row >= XlsxMaxRows)
                failure = u"a cell outside the sheet: column %1, row %2"_s.arg(column).arg(row);
            if (text.isEmpty())
                failure = u"an empty cell was visited"_s;
            unique = cells.emplace(std::pair(row, column), text).second && unique;
        });
    } catch (const Error&) {
        return failure;
    }
    if (!failure.isEmpty() || !unique)
        return failure;

    // The reader's way: the heading row, the wanted columns, then row by row.
    std::vector<int> columns;
    for (const auto& [position, text] : cells) {
        if (position.first == 0 && position.second < MaxSpalten)
            columns.push_back(position.second);
    }
    try {
        for (int column = 0; column < MaxSpalten; ++column) {
            const auto it = cells.find(std::pair(0, column));
            const QString expected = it == cells.end() ? QString() : it->second;
            const QString read = source.readCell(column, 0);
            if (read != expected)
                return u"heading %1 reads %2, the sheet has %3"_s.arg(column).arg(Visible(read),
                                                                                  Visible(expected));
        }
        source.setWantedColumns(columns);
        int checked = 0;
        for (const auto& [position, text] : cells) {
            if (position.first == 0 || position.second >= MaxSpalten)
                continue;
            if (++checked > 200)
                break;
            const QString read = source.readCell(position.second, position.first);
            if (read != text)
                return u"cell (%1, %2) reads %3, the sheet has %4"_s.arg(position.second)
                    .arg(position.first)
                    .arg(Visible(read), Visible(text));
        }
    } catch (const Error&) {
        return {};
    }
    source.close();
    return {};
}

// The rows as the conversion reads them: articles with a number, their texts cleaned.
inline QString CheckArticleRows(
    const QString& path,
    const CellSourceFactory& factory = [](bool) { return std::make_unique<XlsxCellSource>(); })
{
    QString failure;
    CollectingSink errors;
    SilentImportReporter reporter;
    int articles = 0;
    try {
        const std::int32_t result = ReadArtikelFromExcel(
            path, errors, false,
            [&](const TMaterial& m) {
                ++articles;
                if (m.ArtikelNr.isEmpty())
                    failure = u"an article without number"_s;
                for (const QString& text :
                     {m.ArtikelNr.toString(), m.Bezeichnung1, m.Bezeichnung2, m.Langtext, m.Rabatt,
                      m.WGBezeichnung.toString(), m.EAN.toString()}) {
                    if (text.contains(u';') || text.contains(u'\n') || text.contains(u'\r'))
                        failure = u"an article text not cleaned: "_s + Visible(text);
                }
                for (const QString& text : {m.Bezeichnung1, m.Bezeichnung2, m.Langtext, m.Rabatt}) {
                    if (!IsTrimmed(text))
                        failure = u"an article text not trimmed: "_s + Visible(text);
                }
            },
            reporter, ReaderOptions{true, factory});
        if (result != 0 && result != -1)
            return u"the reader returned %1"_s.arg(result);
        if (result == -1 && articles != 0)
            return u"a rejected table gave %1 articles"_s.arg(articles);
    } catch (const Error&) {
    }
    return failure;
}

} // namespace detail

// A workbook file: opening and reading end with the text of the cells or with zz::Error.
inline QString RunXlsx(const std::uint8_t* data, std::size_t size)
{
    using namespace detail;
    const QString path = ScratchDir().filePath(u"workbook.xlsx"_s);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return u"cannot write the scratch workbook "_s + path;
    }
    const QString failure = CheckCellReads(path);
    return failure.isEmpty() ? CheckArticleRows(path) : failure;
}

// An .xls file: opening and reading end with the text of the cells or with zz::Error. An input
// that does not start like a compound file is taken as the workbook stream and put into one,
// so that the records are reached without the fuzzer first finding a sound container.
inline QString RunXls(const std::uint8_t* data, std::size_t size)
{
    using namespace detail;
    const QString path = ScratchDir().filePath(u"workbook.xls"_s);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 8, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) != 0)
        bytes = test::CompoundFileBytes("Workbook", bytes).bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            return u"cannot write the scratch workbook "_s + path;
    }
    const QString failure = CheckCellReads<XlsCellSource>(path);
    return failure.isEmpty() ? CheckArticleRows(path, [](bool) { return std::make_unique<XlsCellSource>(); })
                             : failure;
}

// The worksheet and shared-string parsers on their own, over the same bytes: they end with
// their result or with zz::Error, and cells stay inside the sheet.
inline QString RunXlsxXml(const std::uint8_t* data, std::size_t size)
{
    using namespace detail;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QString failure;
    // The quick worksheet reader and expat alone must give the same cells and refuse the same.
    std::string cells[2];
    bool refused[2] = {false, false};
    for (const bool quick : {false, true}) {
        std::string& seen = cells[quick];
        try {
            ParseWorksheetXml(
                bytes,
                [&failure, &seen](int row, const SheetCell& cell) {
                    if (row < 0 || row >= XlsxMaxRows || cell.column < 0 || cell.column >= XlsxMaxColumns)
                        failure = u"a cell outside the sheet: column %1, row %2"_s.arg(cell.column).arg(row);
                    seen += std::to_string(row) + ',' + std::to_string(cell.column) + ',' +
                            std::to_string(int(cell.kind)) + ',' + std::to_string(cell.style) + ':' +
                            cell.value + '\n';
                },
                quick);
        } catch (const Error&) {
            refused[quick] = true;
        }
    }
    if (!failure.isEmpty())
        return failure;
    if (refused[0] != refused[1])
        return refused[1] ? u"the quick worksheet reader refuses what expat reads"_s
                          : u"the quick worksheet reader reads what expat refuses"_s;
    if (cells[0] != cells[1])
        return u"the quick worksheet reader gives other cells than expat"_s;
    // The full XML parser is the reference; the quick reader of the plain shape either gives
    // up or gives the same table, and never accepts what the full parser refuses.
    SharedStringTable full;
    bool fullRead = false;
    try {
        ParseSharedStrings(ReadFromMemory(bytes), u"xl/sharedStrings.xml"_s, XlsxLimits().maxDepth, full);
        fullRead = true;
        std::size_t total = 0;
        for (std::size_t i = 0; i < full.size(); ++i)
            total += full.at(i).size();
        if (total > size * 4 + 64)
            return u"shared strings grew from %1 bytes to %2"_s.arg(size).arg(total);
    } catch (const Error&) {
    }
    SharedStringTable quick;
    if (ParseSimpleSharedStrings(ReadFromMemory(bytes), quick)) {
        if (!fullRead)
            return u"the quick shared-string reader accepts what the XML parser refuses"_s;
        if (quick.size() != full.size())
            return u"the quick shared-string reader gives %1 texts, the XML parser %2"_s.arg(quick.size())
                .arg(full.size());
        for (std::size_t i = 0; i < full.size(); ++i) {
            if (quick.at(i) != full.at(i))
                return u"the quick shared-string reader differs in text %1"_s.arg(i);
        }
    }
    return {};
}

namespace detail {

// Writes an OpenDocument spreadsheet with this content part; false when libzip fails.
inline bool WriteOdsPackage(const QString& path, std::string_view content)
{
    static const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    QFile::remove(path);
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr)
        return false;
    for (const auto& [name, bytes] : {std::pair<const char*, std::string_view>("mimetype", mimetype),
                                      std::pair<const char*, std::string_view>("content.xml", content)}) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0 || (zip_discard(archive), false);
}

} // namespace detail

// The content part of an OpenDocument spreadsheet: the quick reader and expat alone give the same
// cells and refuse the same, every cell lies inside the sheet and no text outgrows the input by
// more than its spaces can; one input in four also goes into a package, read by the cell source
// cell by cell as the conversion reads it, and then by the article reader.
inline QString RunOds(const std::uint8_t* data, std::size_t size)
{
    using namespace detail;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QString failure;
    QString cells[2];
    bool refused[2] = {false, false};
    long long spread = 0; // the cells the runs stand for
    for (const bool quick : {false, true}) {
        QString& seen = cells[quick];
        try {
            ParseOdsContentXml(
                bytes,
                [&failure, &seen, &spread](int row, int rows, const OdsCell& cell) {
                    spread += static_cast<long long>(rows) * cell.count;
                    if (row < 0 || rows < 1 || row + rows > OdsMaxRows || cell.column < 0 || cell.count < 1 ||
                        cell.column + cell.count > OdsMaxColumns)
                        failure = u"a cell outside the sheet: column %1+%2, row %3+%4"_s.arg(cell.column)
                                      .arg(cell.count)
                                      .arg(row)
                                      .arg(rows);
                    if (cell.text.isEmpty() && cell.failure.isEmpty())
                        failure = u"an empty cell was kept"_s;
                    seen += u"%1+%2,%3+%4:"_s.arg(row).arg(rows).arg(cell.column).arg(cell.count) +
                            cell.text + u'|' + cell.failure + u'\n';
                },
                quick);
        } catch (const Error&) {
            refused[quick] = true;
        }
    }
    if (!failure.isEmpty())
        return failure;
    if (refused[0] != refused[1])
        return refused[1] ? u"the quick reader refuses content that expat reads"_s
                          : u"the quick reader reads content that expat refuses"_s;
    if (cells[0] != cells[1])
        return u"the quick reader gives other cells than expat: "_s + Visible(cells[1]) + u" instead of "_s +
               Visible(cells[0]);
    // A few runs may stand for billions of cells; visiting them all is no test of the reader.
    if (size % 4 != 0 || refused[0] || spread > 200000)
        return {};
    const QString path = ScratchDir().filePath(u"tabelle.ods"_s);
    if (!WriteOdsPackage(path, bytes))
        return u"cannot write the scratch document "_s + path;
    failure = CheckCellReads<OdsCellSource>(path);
    return failure.isEmpty() ? CheckArticleRows(path, [](bool) { return std::make_unique<OdsCellSource>(); })
                             : failure;
}

namespace detail {

// Every cell of a text file as "row,column:text" lines, or the message that ended the reading.
inline QString CsvCells(const QString& path, std::size_t chunkBytes)
{
    CsvLimits limits;
    limits.chunkBytes = chunkBytes;
    CsvCellSource source(limits);
    QString seen;
    try {
        source.open(path);
        source.forEachCell([&seen](int column, int row, const QString& text) {
            seen += u"%1,%2:"_s.arg(row).arg(column) + text + u'\n';
        });
        // Back to the first row after the last: read again from the start, the same text.
        const QString first = source.readCell(0, 0);
        if (!seen.isEmpty() && seen.startsWith(u"0,0:"_s) && !seen.startsWith(u"0,0:"_s + first + u'\n'))
            return u"the first cell read again differs"_s;
    } catch (const Error& e) {
        seen += u"error: "_s + e.message();
    }
    return seen;
}

} // namespace detail

// The text reader: the same cells, or the same refusal, whether the file is read in large or in
// tiny chunks; then the article reader over the same file ends with a result or zz::Error.
inline QString RunCsv(const std::uint8_t* data, std::size_t size)
{
    using namespace detail;
    const QString path = ScratchDir().filePath(u"liste.csv"_s);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return u"cannot write the scratch text "_s + path;
    }
    const QString whole = CsvCells(path, std::size_t(1) << 20);
    const QString pieces = CsvCells(path, 7);
    if (whole != pieces)
        return u"read in 7-byte chunks: "_s + Visible(pieces) + u" instead of "_s + Visible(whole);
    return CheckArticleRows(path, [](bool) { return std::make_unique<CsvCellSource>(); });
}

// The verdict of a fuzz target: a broken property stops the fuzzer like a crash does.
inline int Verdict(const QString& failure)
{
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "property broken: %s\n", failure.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}

} // namespace zz::fuzz

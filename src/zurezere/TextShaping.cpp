#include "zurezere/TextShaping.h"

#include "support/Cp1252.h"
#include "support/Locale.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr char16_t kBackspace = 8;

// What the wrapping looks at in a code unit below U+0100.
enum UnitKind : unsigned char { BreakUnit = 1, BreakStringStart = 2, BackspaceUnit = 4 };
using UnitKinds = std::array<unsigned char, 256>;

UnitKinds MakeUnitKinds(const BreakCharSet& breakChars, QStringView breakString)
{
    UnitKinds kinds{};
    for (unsigned c = 0; c < kinds.size(); ++c)
        kinds[c] = breakChars[c] ? BreakUnit : 0;
    kinds[kBackspace] |= BackspaceUnit;
    if (!breakString.isEmpty() && breakString.front().unicode() < kinds.size())
        kinds[breakString.front().unicode()] |= BreakStringStart;
    return kinds;
}

// Skims the characters from `from` on after a piece was cut: break characters clear the
// existing-break flag, CR LF pairs set it. True when the skimming stopped inside the line.
bool SkimAfterBreak(QStringView line, qsizetype from, const UnitKinds& kinds, bool& existingBreak)
{
    const char16_t* const data = line.utf16();
    const qsizetype length = line.size();
    qsizetype i = from;
    while (i < length) {
        const char16_t c = data[i];
        if (c < kinds.size() && (kinds[c] & BreakUnit) != 0) {
            existingBreak = false;
            ++i;
        } else if (c == u'\r' && i + 1 < length && data[i + 1] == u'\n') {
            existingBreak = true;
            i += 2;
        } else {
            return true;
        }
    }
    return false;
}

// The wrapping in one pass. After a cut the next piece begins right after its break character;
// the characters between it and the cut hold no break character (else the piece would have
// ended there) and were read already, so the reading goes on where it stood, counting them as
// the first columns of the new piece.
QString Wrap(QStringView line, QStringView breakString, const UnitKinds& kinds, int maxColumn)
{
    // Positions count from 1, as the pieces are described; `at` reads the line at one.
    const qsizetype length = line.size();
    const qsizetype breakLength = breakString.size();
    const char16_t* const data = line.utf16();
    const auto at = [data](qsizetype position) { return data[position - 1]; };
    const char16_t breakFirst = breakLength > 0 ? breakString.front().unicode() : 0;

    // The pieces are copied straight into the result, which grows only for unusually many breaks.
    QString result(length + length / 8 * breakLength + breakLength, Qt::Uninitialized);
    qsizetype used = 0;
    const auto put = [&result, &used](QStringView piece) {
        if (used + piece.size() > result.size())
            result.resize(std::max(2 * result.size(), used + piece.size()));
        std::copy_n(piece.utf16(), piece.size(), reinterpret_cast<char16_t*>(result.data()) + used);
        used += piece.size();
    };
    qsizetype position = 1;
    qsizetype column = 1;
    qsizetype pieceStart = 1;
    qsizetype breakPosition = 0;
    bool noBreak = false;
    bool existingBreak = false;

    // A plain unit (no break character, backspace, break string start or surrogate) only moves
    // the column on; it can end a piece only once the column passes the width.
    const char32_t highBreakFirst = breakLength > 0 && breakFirst >= kinds.size() ? breakFirst : 0x110000;
    const auto plain = [&kinds, highBreakFirst](char16_t c) {
        return c < kinds.size() ? kinds[c] == 0 : !QChar::isSurrogate(c) && c != highBreakFirst;
    };

    while (position <= length) {
        // Runs of plain units, as far as none of them can end a piece.
        const qsizetype room = !noBreak && breakPosition > pieceStart ? maxColumn - column : length;
        const qsizetype runEnd = position + std::min(room, length - position);
        const qsizetype runStart = position;
        while (position < runEnd && plain(at(position)))
            ++position;
        column += position - runStart;

        const char16_t c = at(position);
        unsigned kind = 0;
        if (c < kinds.size()) {
            kind = kinds[c];
        } else if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && position < length && QChar::isLowSurrogate(at(position + 1))) {
                ++position;
                ++column;
            }
        } else if (breakLength > 0 && c == breakFirst) {
            kind = BreakStringStart;
        }
        if (kind != 0) {
            if ((kind & BackspaceUnit) != 0)
                noBreak = !noBreak;
            if (!noBreak) {
                if ((kind & BreakStringStart) != 0 && line.sliced(position - 1).startsWith(breakString)) {
                    existingBreak = true;
                    position += breakLength - 1;
                    breakPosition = position;
                } else if ((kind & BreakUnit) != 0) {
                    breakPosition = position;
                }
            }
        }

        ++position;
        ++column;

        if (!noBreak && (existingBreak || (column > maxColumn && breakPosition > pieceStart))) {
            put(line.sliced(pieceStart - 1, breakPosition - pieceStart + 1));
            bool skimStoppedInside = position <= length;
            if (c != kBackspace)
                skimStoppedInside = SkimAfterBreak(line, position - 1, kinds, existingBreak);
            if (skimStoppedInside && !existingBreak)
                put(breakString);
            pieceStart = breakPosition + 1;
            column = position - pieceStart + 1;
            existingBreak = false;
        }
    }
    if (pieceStart <= length)
        put(line.sliced(pieceStart - 1));
    result.truncate(used);
    return result;
}

// The ZUREZERE byte of each code unit below U+0100: Windows-1252 with the German umlauts and ß
// in their code page 850 positions.
std::array<char, 256> MakeZurezereLatin1Table()
{
    std::array<char, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = ToCp1252Char(char16_t(c));
    table[0xE4] = '\x84'; // ä
    table[0xF6] = '\x94'; // ö
    table[0xFC] = '\x81'; // ü
    table[0xC4] = '\x8E'; // Ä
    table[0xD6] = '\x99'; // Ö
    table[0xDC] = '\x9A'; // Ü
    table[0xDF] = '\xE1'; // ß
    return table;
}

const std::array<char, 256>& ZurezereLatin1Table()
{
    static const std::array<char, 256> table = MakeZurezereLatin1Table();
    return table;
}

} // namespace

QString FitToWidth(const QString& text, int width)
{
    if (width <= 0)
        return QString();
    if (text.size() > width)
        return text.left(width);
    return text + QString(width - text.size(), u' ');
}

QString ReplaceEvery(const QString& pattern, const QString& replacement, const QString& text)
{
    if (pattern.isEmpty())
        return text;
    if (replacement.contains(pattern)) {
        // Replacing over and over would never end; one pass is the sound reading.
        QString result = text;
        return result.replace(pattern, replacement);
    }
    if (!text.contains(pattern))
        return text;

    // Each step replaces the first occurrence in the whole text. The text is kept as a done part
    // (`out`, which never holds the pattern) and the characters still to read (`pending`, read
    // from the back); the first occurrence is the first time `out` ends with the pattern, and its
    // replacement is read again, as a new occurrence may begin before it.
    const qsizetype patternLength = pattern.size();
    const char16_t* patternData = QStringView(pattern).utf16();
    const QStringView textView(text);
    std::vector<char16_t> pending(textView.utf16(), textView.utf16() + textView.size());
    std::reverse(pending.begin(), pending.end());
    std::vector<char16_t> out;
    out.reserve(text.size());
    while (!pending.empty()) {
        out.push_back(pending.back());
        pending.pop_back();
        if (qsizetype(out.size()) >= patternLength && out.back() == patternData[patternLength - 1] &&
            std::equal(out.end() - patternLength, out.end(), patternData)) {
            out.resize(out.size() - patternLength);
            for (qsizetype i = replacement.size() - 1; i >= 0; --i)
                pending.push_back(replacement.at(i).unicode());
        }
    }
    return QString(reinterpret_cast<const QChar*>(out.data()), qsizetype(out.size()));
}

QString WrapAtBreakChars(QStringView line, QStringView breakString, const BreakCharSet& breakChars,
                         int maxColumn)
{
    return Wrap(line, breakString, MakeUnitKinds(breakChars, breakString), maxColumn);
}

QString WrapLongText(QStringView text)
{
    static const UnitKinds kinds = [] {
        BreakCharSet set;
        for (const char c : {'\t', '\n', '\r', ' ', ',', ';'})
            set.set(static_cast<unsigned char>(c));
        return MakeUnitKinds(set, u"\n");
    }();
    QString wrapped = Wrap(text, u"\n", kinds, 40);
    // Trimmed in place where only the end goes.
    const QStringView trimmed = TrimmedView(wrapped);
    if (trimmed.data() != wrapped.constData())
        return trimmed.toString();
    wrapped.truncate(trimmed.size());
    return wrapped;
}

void SplitLines(QStringView text, std::vector<QStringView>& lines)
{
    lines.clear();
    const char16_t* const data = text.utf16();
    const qsizetype length = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < length) {
        // Everything above CR is text; one comparison a character for the most of them.
        while (i < length && data[i] > u'\r')
            ++i;
        if (i == length)
            break;
        const char16_t c = data[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back(text.sliced(start, i - start));
            i += (c == u'\r' && i + 1 < length && data[i + 1] == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < length)
        lines.push_back(text.sliced(start));
}

QStringList SplitLines(const QString& text)
{
    std::vector<QStringView> views;
    SplitLines(text, views);
    QStringList lines;
    lines.reserve(qsizetype(views.size()));
    for (const QStringView view : views)
        lines.append(view.toString());
    return lines;
}

int ZurezereCodepageUnit(char16_t c, char* out)
{
    if (c < 0x100) {
        out[0] = ZurezereLatin1Table()[c];
        return 1;
    }
    if (c == 0x20AC) {
        // The euro sign takes four bytes.
        out[0] = '\x1B';
        out[1] = '\x74';
        out[2] = '\x13';
        out[3] = '\xD5';
        return 4;
    }
    out[0] = ToCp1252Char(c);
    return 1;
}

QByteArray ToZurezereCodepage(QStringView line)
{
    const char16_t* in = line.utf16();
    const qsizetype size = line.size();
    QByteArray bytes(size, Qt::Uninitialized);
    char* out = bytes.data();
    qsizetype written = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1]))
            ++i; // one character outside the BMP, one '?'
        char unit[4];
        const int length = ZurezereCodepageUnit(c, unit);
        if (length > 1) {
            // Make room for the further bytes.
            bytes.resize(bytes.size() + length - 1);
            out = bytes.data();
        }
        for (int k = 0; k < length; ++k)
            out[written++] = unit[k];
    }
    bytes.truncate(written);
    return bytes;
}

} // namespace zz

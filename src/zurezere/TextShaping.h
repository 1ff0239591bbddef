#pragma once

// Trimming and the number primitives live in support; the field shaping here builds on them.
#include "support/Numbers.h"
#include "support/Text.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace zz {

// Small operations that give ZUREZERE fields their form. Lengths and positions count UTF-16
// code units.

// The first `width` characters, or the text padded with blanks to `width`.
QString FitToWidth(const QString& text, int width);

// Replaces the first occurrence of `pattern`, searching from the start each time, until none
// is left. `replacement` must not contain `pattern`.
QString ReplaceEvery(const QString& pattern, const QString& replacement, const QString& text);

using BreakCharSet = std::bitset<256>;

// Inserts `breakString` so that the pieces of `line` end at break characters near `maxColumn`;
// text between two backspace characters is never broken, surrogate pairs are never split.
QString WrapAtBreakChars(QStringView line, QStringView breakString, const BreakCharSet& breakChars,
                         int maxColumn);

// Wraps at column 40 with LF, breaking after tab, LF, CR, blank, "," or ";"; the result trimmed.
QString WrapLongText(QStringView text);

// Cuts at CR LF, lone CR and lone LF; a break at the very end starts no further line.
QStringList SplitLines(const QString& text);
// The same lines as views into the text, in place of those `lines` held.
void SplitLines(QStringView text, std::vector<QStringView>& lines);

// One record line in the ZUREZERE code page: the German umlauts and ß in code page 850,
// the euro sign as 1B 74 13 D5, everything else Windows-1252 ("?" where it has no character).
QByteArray ToZurezereCodepage(QStringView line);
// The bytes of one code unit as ToZurezereCodepage writes it when it stands alone (a surrogate is
// one '?'): one byte, or four for the euro sign, written at `out`. Returns how many.
int ZurezereCodepageUnit(char16_t c, char* out);

} // namespace zz

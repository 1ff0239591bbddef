#pragma once

#include "support/LineSink.h"

#include <cstdint>
#include <optional>
#include <QChar>
#include <QString>
#include <QStringView>

namespace zz {

// Cleaning and reading of cell texts. These run for every mapped cell of every row: they make
// single passes and hand the input back (implicitly shared, no copy) when nothing changes.
// Messages go to the error view of the current reader run.

// The text with every `from` replaced by `to`.
QString ReplaceChar(QChar from, QChar to, const QString& text);

// Semicolons become commas, line feeds and carriage returns blanks (unless `keepLineBreaks`),
// the characters [ \ ] ^ { | } ~ are removed and the text is trimmed (codes 0 to 32). Every
// change beyond trimming is reported as "Info: Ungültige Eingabedaten in:" raw "->" cleaned.
QString CleanCellText(const QString& raw, bool keepLineBreaks, LineSink& errors);
// The same for a view: the cleaned text as a view into `raw` when only trimming changes it,
// otherwise a view of `owned`, which then holds it.
QStringView CleanCellText(QStringView raw, bool keepLineBreaks, LineSink& errors, QString& owned);

// The text without [ \ ] ^ { | } ~; one message per removed character.
QString RemoveInvalidChars(const QString& text, LineSink& errors);

// Only the ASCII letters and digits of the text, in order.
QString KeepLettersAndDigits(const QString& text);

// A price: a number in the locale's form (zz::DecimalSeparator()), rounded to hundredths with
// halves to even. A number with the locale's grouping (WithoutGrouping) reads as that number,
// silently. Any other text that is no number is tried once more with "." read as ","; when that
// fails too the result is 0. Both attempts are reported; an empty text gives 0 silently.
long double ParseMoney(QStringView text, LineSink& errors);

// A number written with the locale's grouping, as a spreadsheet exports a "#,##0.00" cell:
// the same number without its group separators, or std::nullopt when the text is none. The
// group separator is the point where the decimal separator is the comma, and the other way
// round. Only an unambiguous grouping counts: the decimal separator after one group separator
// or more ("1.234,5", "-2.000,00"), or two group separators or more ("1.234.567"); every group
// after the first has three digits, the first one to three. A lone separator ("1.234") is no
// grouping. Blanks around the number and a sign before it stay as they are.
std::optional<QString> WithoutGrouping(QStringView text, QChar decimalSeparator);

// The discount as the converter reads it (a plain number in the locale's form): a percent sign
// at the end, also after a blank ("35,5 %"), is dropped, and a number with the locale's
// grouping loses its group separators. Any other text is handed back as it is.
QString DiscountText(QStringView text);

// Whole-number readings of a cell (ParseWholeNumber in support/Numbers.h): `defaultValue` for an empty text,
// any other text and a number outside the width, without a message.
std::int64_t ReadInt64(QStringView text, std::int64_t defaultValue);
std::int32_t ReadInt32(QStringView text, std::int32_t defaultValue);

} // namespace zz

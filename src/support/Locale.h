#pragma once

#include <optional>
#include <QChar>
#include <QLocale>
#include <QString>

namespace zz {

// The decimal separator of the user's locale (QLocale::system()), taken at the moment of use.
QChar DecimalSeparator();

// Tests pin the separator; std::nullopt goes back to the system locale.
void SetDecimalSeparatorForTesting(std::optional<QChar> separator);

// The system locale's short date format with a four-digit year (German: dd.MM.yyyy).
QString ShortDateFormatLongYear();
QString ShortDateFormatLongYear(const QLocale& locale);

} // namespace zz

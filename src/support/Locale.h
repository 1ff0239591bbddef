#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace zz {

// The decimal separator of the user's locale (QLocale::system()), taken at the moment of use.
QChar DecimalSeparator();

// Tests pin the separator; std::nullopt goes back to the system locale.
void SetDecimalSeparatorForTesting(std::optional<QChar> separator);

// The system locale's short date format with a four-digit year (German: dd.MM.yyyy).
QString ShortDateFormatLongYear();

} // namespace zz

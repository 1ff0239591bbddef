#pragma once

#include <optional>
#include <QChar>
#include <QLocale>
#include <QString>

namespace zz {

// The decimal separator of the user's locale (QLocale::system()), taken at the moment of use,
// or when a snapshot lives, as it was when the snapshot was taken.
QChar DecimalSeparator();

// Takes the decimal separator once for a whole conversion run, on every thread, instead of
// asking the system locale for each of the millions of numbers of a large price list (which
// took a tenth of a run's number handling). Snapshots nest; the outer one comes back at the end.
class DecimalSeparatorSnapshot {
public:
    DecimalSeparatorSnapshot();
    ~DecimalSeparatorSnapshot();
    DecimalSeparatorSnapshot(const DecimalSeparatorSnapshot&) = delete;
    DecimalSeparatorSnapshot& operator=(const DecimalSeparatorSnapshot&) = delete;

private:
    char16_t m_previous;
};

// Tests pin the separator; std::nullopt goes back to the system locale.
void SetDecimalSeparatorForTesting(std::optional<QChar> separator);

// The system locale's short date format with a four-digit year (German: dd.MM.yyyy).
QString ShortDateFormatLongYear();
QString ShortDateFormatLongYear(const QLocale& locale);

} // namespace zz

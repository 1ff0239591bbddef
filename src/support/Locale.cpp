#include "support/Locale.h"

#include <QLocale>

namespace zz {

namespace {
std::optional<QChar> g_decimalSeparatorForTesting;
}

QChar DecimalSeparator()
{
    if (g_decimalSeparatorForTesting)
        return *g_decimalSeparatorForTesting;
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

void SetDecimalSeparatorForTesting(std::optional<QChar> separator)
{
    g_decimalSeparatorForTesting = separator;
}

QString ShortDateFormatLongYear()
{
    return ShortDateFormatLongYear(QLocale::system());
}

QString ShortDateFormatLongYear(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace zz

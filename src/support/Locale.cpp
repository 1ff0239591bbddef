/*
 * Settles which decimal separator applies: a value pinned by tests wins, then a live snapshot,
 * then the system locale. Also widens the short date format to a four-digit year.
 */
#include "support/Locale.h"

#include <atomic>
#include <QLocale>

namespace zz {

namespace {
std::optional<QChar> g_decimalSeparatorForTesting;
std::atomic<char16_t> g_snapshot{0}; // 0: no snapshot

QChar SystemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}
} // namespace

QChar DecimalSeparator()
{
    if (g_decimalSeparatorForTesting)
        return *g_decimalSeparatorForTesting;
    if (const char16_t snapshot = g_snapshot.load(std::memory_order_relaxed))
        return QChar(snapshot);
    return SystemDecimalSeparator();
}

// The exchange returns the outer snapshot's value, or 0 without one, so snapshots must end in
// reverse order of their creation.
DecimalSeparatorSnapshot::DecimalSeparatorSnapshot()
    : m_previous(g_snapshot.exchange(SystemDecimalSeparator().unicode()))
{
}

DecimalSeparatorSnapshot::~DecimalSeparatorSnapshot()
{
    g_snapshot.store(m_previous);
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
    // replace changes each "yy", so without this check "yyyy" would grow to eight letters;
    // "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace zz

#include "support/Duration.h"

using namespace Qt::StringLiterals;

namespace zz {

QString ReadableDuration(qint64 milliseconds, const QLocale& locale)
{
    const qint64 ms = milliseconds < 0 ? 0 : milliseconds;
    if (ms < 1000)
        return locale.toString(ms) + u" ms"_s;
    // Tenths, rounded half up, so that 59,96 s reads as the minute it nearly is.
    const qint64 tenths = (ms + 50) / 100;
    if (tenths < 600)
        return locale.toString(double(tenths) / 10.0, 'f', 1) + u" s"_s;
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 3600)
        return u"%1 min %2 s"_s.arg(locale.toString(seconds / 60), locale.toString(seconds % 60));
    return u"%1 h %2 min"_s.arg(locale.toString(seconds / 3600), locale.toString(seconds / 60 % 60));
}

} // namespace zz

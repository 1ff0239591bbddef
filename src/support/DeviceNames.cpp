/*
 * Strips a path down to the bare name and compares that with the reserved ones. The order of the
 * cuts matters: blanks go last because cutting at the first dot can expose them, as in "x/nul
 * .tar.gz", which becomes "nul .tar.gz", "nul ", "nul" and then "NUL".
 */
#include "support/DeviceNames.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zz {

QString WindowsDeviceName(const QString& path)
{
    // Without a separator both searches give -1, so the slice starts at 0 and keeps the whole
    // path.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    QStringView name = QStringView(path).sliced(slash + 1);
    if (const qsizetype colon = name.indexOf(u':'); colon >= 0 && slash < 0)
        name = name.sliced(colon + 1); // a drive-relative "C:nul"
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name = name.first(dot);
    while (!name.isEmpty() && name.back() == u' ')
        name.chop(1);
    const QString upper = name.toString().toUpper();
    for (const QString& device : {u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s, u"CONIN$"_s, u"CONOUT$"_s}) {
        if (upper == device)
            return upper;
    }
    // The exact length keeps "COM" and "COM10" ordinary names.
    if (upper.size() == 4 && (upper.startsWith(u"COM"_s) || upper.startsWith(u"LPT"_s))) {
        const QChar digit = upper.back();
        if ((digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
            digit == u'\u00B3')
            return upper;
    }
    return {};
}

} // namespace zz

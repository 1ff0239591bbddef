/*
 * Looks up German causes by number, sending marked values on to the Windows table.
 */
#include "support/SystemErrorText.h"

#include "support/SystemErrorTable.h"

using namespace Qt::StringLiterals;

namespace zz {

QString SystemErrorText(int errnoValue)
{
    // Negative values are kept out because their high bits look like the mark: -1 contains it, yet
    // must end as "Systemfehler -1".
    if (errnoValue > 0 && (errnoValue & WindowsErrorMark) != 0)
        return WindowsErrorText(static_cast<unsigned long>(errnoValue & ~WindowsErrorMark));
    for (const SystemError& error : SystemErrors())
        if (error.code == errnoValue)
            return QString::fromUtf8(error.german);
    return u"Systemfehler %1"_s.arg(errnoValue);
}

QString WindowsErrorText(unsigned long code)
{
#ifdef _WIN32
    for (const WindowsErrorRow& error : WindowsErrorRows)
        if (error.code == code)
            return QString::fromUtf8(error.german);
#endif
    return u"Systemfehler %1"_s.arg(code);
}

} // namespace zz

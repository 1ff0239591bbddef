#include "support/SystemErrorText.h"

#include "support/SystemErrorTable.h"

using namespace Qt::StringLiterals;

namespace zz {

QString SystemErrorText(int errnoValue)
{
    for (const SystemError& error : SystemErrors())
        if (error.code == errnoValue)
            return QString::fromUtf8(error.german);
    return u"Systemfehler %1"_s.arg(errnoValue);
}

} // namespace zz

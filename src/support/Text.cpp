/*
 * Trims a string, sharing the original's data when nothing is cut.
 */
#include "support/Text.h"

namespace zz {

QString Trim(const QString& text)
{
    const QStringView view = TrimmedView(text);
    if (view.size() == text.size())
        return text;
    return view.toString();
}

} // namespace zz

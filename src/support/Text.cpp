#include "support/Text.h"

namespace zz {

QStringView TrimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

QString Trim(const QString& text)
{
    const QStringView view = TrimmedView(text);
    if (view.size() == text.size())
        return text;
    return view.toString();
}

} // namespace zz

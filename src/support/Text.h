#pragma once

#include <QString>
#include <QStringView>

namespace zz {

// Removes characters of code 32 or lower at both ends.
QString Trim(const QString& text);
// Inline: every cell of every row is trimmed.
inline QStringView TrimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace zz

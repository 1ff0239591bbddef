#pragma once

#include <QString>
#include <QStringView>

namespace zz {

// Removes characters of code 32 or lower at both ends.
QString Trim(const QString& text);
QStringView TrimmedView(QStringView text);

} // namespace zz

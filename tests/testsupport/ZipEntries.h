#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace zz::test {

// The entries of an archive, in their order, with their bytes; empty when it cannot be read
// whole (every entry is read to its end, so a wrong CRC shows).
QList<std::pair<QString, QByteArray>> ZipEntries(const QString& path);

} // namespace zz::test

#pragma once

#include <QByteArray>
#include <QString>

namespace zz {

// A file name as libzip takes it: UTF-8 on Windows, where libzip turns it into UTF-16 itself (a
// name in the ANSI code page would fail at its first umlaut); elsewhere the system's encoding of
// file names, as QFile::encodeName gives it.
QByteArray LibraryFileName(const QString& path);

} // namespace zz

/*
 * Picks the byte encoding of a path at compile time, per platform.
 */
#include "support/LibraryFileName.h"

#include <QFile>

namespace zz {

QByteArray LibraryFileName(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

} // namespace zz

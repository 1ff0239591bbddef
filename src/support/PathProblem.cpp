/*
 * Maps what platform::KindOfPath finds at a path to a German sentence, with the path in native
 * separators.
 */
#include "support/PathProblem.h"

#include "support/Platform.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace zz {

QString PathProblem(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (platform::KindOfPath(path)) {
    case platform::PathKind::File:
        return {};
    case platform::PathKind::Missing:
        return u"Die Datei %1 gibt es nicht."_s.arg(shown);
    case platform::PathKind::Folder:
        return u"%1 ist ein Ordner, keine Datei."_s.arg(shown);
    // Sockets land here too on Unix.
    case platform::PathKind::Pipe:
        return u"%1 ist eine Pipe (FIFO), keine Datei."_s.arg(shown);
    case platform::PathKind::Device:
        return u"%1 ist ein Gerät, keine Datei."_s.arg(shown);
    case platform::PathKind::Other:
        // Also a failed stat on Unix other than ENOENT or ENOTDIR, such as EACCES, hence the
        // sentence's second half.
        break;
    }
    return u"%1 ist keine gewöhnliche Datei oder kann nicht geprüft werden."_s.arg(shown);
}

} // namespace zz

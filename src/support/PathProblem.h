#pragma once

#include <QString>

namespace zz {

// Why `path` cannot be read as a file, as a German sentence naming it ("Die Datei … gibt es
// nicht.", "… ist ein Ordner, keine Datei."); empty for a regular file. Seen without opening it,
// so that a pipe or a device in its place is never waited on.
QString PathProblem(const QString& path);

} // namespace zz

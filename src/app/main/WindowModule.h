#pragma once

#include <QString>
#include <QStringList>

namespace zz {

// The window's program, built as a module of its own (zurezere-window.so, zurezere-window.dll)
// that the program loads only when it shows its window: a batch then loads none of the window
// libraries (Qt Gui, Qt Widgets and what they bring), which is most of a small list's start.
class WindowModule {
public:
    // The module's file name on this system.
    static QString FileName();

    // Where the module is looked for, in this order, for the program file `programFile`: beside
    // it (the build tree, the Windows installation and its portable copy), then in the library
    // folder of an installation, relative to the program's folder (/usr/bin/../lib/<multiarch>/
    // zurezere). Never the working folder, never a search path.
    static QStringList Places(const QString& programFile);

    // Loads the module from the first of its places that holds it and runs the window in it: its
    // exit status. When it cannot be loaded, a German message naming the file and the cause on
    // standard error (on Windows also in a message box when no console shows it) and the status
    // BatchMode::Failed.
    static int RunWindow(int& argc, char** argv);
};

} // namespace zz

/*
 * Finds the window module on disk, loads it with the system's loader and calls its entry point
 * with main's arguments and the program's version. RunWindow takes the first of Places that is a
 * file and hands it to the Load of the platform. What Load returns decides between the call and a
 * German message through ShowProblem, after which the status is BatchMode::Failed.
 */
#include "app/main/WindowModule.h"

#include "app/BatchMode.h"
#include "app/main/WindowEntry.h"
#include "support/ErrorCauses.h"
#include "support/Platform.h"

#include <cstdio>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The module's folder relative to the program's in an installation: "." where they lie side by
// side (Windows), else the library folder (set by the build).
#ifndef ZZ_WINDOW_MODULE_DIR
#define ZZ_WINDOW_MODULE_DIR "."
#endif

// Has three outcomes: an entry; no entry but a cause, when the loader refused the file; neither,
// when the file loaded but does not export the entry's name. RunWindow words its message by this,
// so a failed load has to leave a cause.
struct Loaded {
    WindowEntry entry = nullptr;
    QString cause; // why it could not be loaded, in German; empty when loaded
};

#if defined(_WIN32)

QString WindowsCause(DWORD error)
{
    switch (error) {
    // The loader gives this code for a missing dependency as well as for the file itself.
    // RunWindow has already seen the file, so the text blames a dependency.
    case ERROR_MOD_NOT_FOUND:
        return u"eine DLL, die es braucht, fehlt (Qt6Widgets.dll, Qt6Gui.dll oder eine andere)"_s;
    case ERROR_PROC_NOT_FOUND:
        return u"eine DLL, die es braucht, passt nicht dazu (eine andere Qt-Version?)"_s;
    case ERROR_BAD_EXE_FORMAT:
        return u"die Datei ist keine ladbare 64-Bit-DLL"_s;
    case ERROR_ACCESS_DENIED:
        return u"Zugriff verweigert"_s;
    default:
        return u"Windows-Fehler %1"_s.arg(error);
    }
}

Loaded Load(const QString& path)
{
    Loaded loaded;
    // The DLLs it needs come from its own folder, the system's folders and the folder of the Qt
    // the program already runs on (beside the program when installed): never the working folder
    // and never PATH.
    HMODULE qtCore = nullptr;
    // The reference count stays as it is because the handle only serves to ask for the path, so
    // there is nothing to release afterwards.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&qVersion), &qtCore)) {
        wchar_t file[32768];
        const DWORD length = GetModuleFileNameW(qtCore, file, DWORD(std::size(file)));
        // 0 means failure, and a length equal to the buffer's size means a path cut short. Either
        // way no folder is added and loading goes on without it.
        if (length > 0 && length < std::size(file)) {
            const QString folder = QFileInfo(QString::fromWCharArray(file, qsizetype(length))).absolutePath();
            // The module's own folder is searched anyway through LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR,
            // so only a different folder needs adding.
            if (QFileInfo(folder) != QFileInfo(QFileInfo(path).absolutePath()))
                AddDllDirectory(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(folder).utf16()));
        }
    }
    const QString native = QDir::toNativeSeparators(path);
    // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a full path, which Places supplies.
    // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS is what makes the folder added above count.
    HMODULE module = LoadLibraryExW(reinterpret_cast<LPCWSTR>(native.utf16()), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        loaded.cause = WindowsCause(GetLastError());
        return loaded;
    }
    loaded.entry =
        reinterpret_cast<WindowEntry>(reinterpret_cast<void*>(GetProcAddress(module, WindowEntryName)));
    return loaded;
}

#else

// The dynamic loader's English text (dlerror) as a German cause.
QString LoaderCause(const QString& path, QString text)
{
    // RunWindow's message already names the file. Cutting it off also leaves a dependency's name
    // at the start of the text, where the next pattern expects it: "libX.so.6: cannot open shared
    // object file: No such file or directory" gives libX.so.6 and the reason.
    if (text.startsWith(path + u": "_s))
        text = text.mid(path.size() + 2);
    static const QRegularExpression cannotOpen(u"^(\\S+): cannot open shared object file: (.*)$"_s);
    if (const QRegularExpressionMatch match = cannotOpen.match(text); match.hasMatch())
        return u"die Bibliothek %1, die es braucht, lässt sich nicht öffnen: %2"_s.arg(
            match.captured(1), GermanCauses(match.captured(2)));
    if (text.contains(u"invalid ELF header"_s) || text.contains(u"file too short"_s))
        return u"die Datei ist keine ladbare Bibliothek"_s;
    if (text.contains(u"wrong ELF class"_s) || text.contains(u"ELF file OS ABI invalid"_s))
        return u"die Bibliothek ist für ein anderes System gebaut"_s;
    static const QRegularExpression undefinedSymbol(u"undefined symbol: (\\S+)"_s);
    if (const QRegularExpressionMatch match = undefinedSymbol.match(text); match.hasMatch())
        return u"eine Bibliothek, die es braucht, passt nicht dazu (ihr fehlt %1; eine andere Qt-Version?)"_s
            .arg(match.captured(1));
    return GermanCauses(text);
}

// RTLD_NOW resolves the module's functions during the load, so a library that does not fit is
// reported here with a cause instead of ending the program later, at the first call.
Loaded Load(const QString& path)
{
    Loaded loaded;
    // Never closed: the window's objects and Qt's handlers live until the process ends.
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // Read at once, since a further call to the loader may replace the text. The "?" keeps the
        // cause from being empty, which RunWindow would take for a missing entry.
        const char* error = dlerror();
        loaded.cause = LoaderCause(path, QString::fromLocal8Bit(error != nullptr ? error : "?"));
        return loaded;
    }
    loaded.entry = reinterpret_cast<WindowEntry>(dlsym(module, WindowEntryName));
    return loaded;
}

#endif

void ShowProblem(const QString& message)
{
    platform::WriteText(stderr, message + u'\n');
#if defined(_WIN32)
    // Started from Explorer or a shortcut, nobody reads standard error.
    if (!platform::AttachCallerConsole())
        MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(message.utf16()), L"ZUREZERE 4.0 Konverter",
                    MB_OK | MB_ICONERROR);
#endif
}

} // namespace

QString WindowModule::FileName()
{
#if defined(_WIN32)
    return u"zurezere-window.dll"_s;
#else
    return u"zurezere-window.so"_s;
#endif
}

QStringList WindowModule::Places(const QString& programFile)
{
    const QDir folder = QFileInfo(programFile).absoluteDir();
    QStringList places{folder.filePath(FileName())};
    // With "../lib/zurezere" and a program in /usr/bin this becomes
    // /usr/lib/zurezere/zurezere-window.so. With "." it cleans to the same path as the first place
    // and is not added again.
    const QString installed =
        QDir::cleanPath(folder.filePath(QStringLiteral(ZZ_WINDOW_MODULE_DIR) + u'/' + FileName()));
    if (!places.contains(installed))
        places.append(installed);
    return places;
}

int WindowModule::RunWindow(int& argc, char** argv)
{
    const QString title = u"Das Programmfenster lässt sich nicht öffnen: "_s;
    const QString program = platform::RunningProgramFile();
    if (program.isEmpty()) {
        ShowProblem(title + u"der Ort des Programms ist nicht zu ermitteln."_s);
        return BatchMode::Failed;
    }
    const QStringList places = Places(program);
    QString path;
    for (const QString& place : places) {
        // The first hit is final: if it fails to load, the later place is not tried.
        if (QFileInfo(place).isFile()) {
            path = place;
            break;
        }
    }
    if (path.isEmpty()) {
        QStringList shown;
        for (const QString& place : places)
            shown.append(QDir::toNativeSeparators(place));
        // Places returns one path or two, and the message has a form for just these; a third place
        // would need a new text.
        ShowProblem(title + (shown.size() == 1
                                 ? shown[0] + u" ist nicht vorhanden."_s
                                 : u"weder %1 noch %2 ist vorhanden."_s.arg(shown[0], shown[1])));
        return BatchMode::Failed;
    }
    const QString shown = QDir::toNativeSeparators(path);
    const Loaded loaded = Load(path);
    if (loaded.entry == nullptr) {
        ShowProblem(title + shown + u" lässt sich nicht laden: "_s +
                    (loaded.cause.isEmpty()
                         ? u"ihm fehlt der Einstieg %1"_s.arg(QLatin1StringView(WindowEntryName))
                         : loaded.cause) +
                    u'.');
        return BatchMode::Failed;
    }
    const int status = loaded.entry(&argc, argv, ZZ_VERSION);
    // The module answers this before it creates anything, so there is nothing to undo. The value
    // is reserved: a window ending with -1 would be reported as another version.
    if (status == WindowEntryOtherVersion) {
        ShowProblem(title + shown +
                    u" gehört zu einer anderen Version des Programms (dieses ist " ZZ_VERSION ")."_s);
        return BatchMode::Failed;
    }
    return status;
}

} // namespace zz

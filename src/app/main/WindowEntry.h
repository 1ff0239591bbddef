#pragma once

// The one entry point of the window module (zurezere-window.so, zurezere-window.dll), which the
// program loads only when it shows its window (WindowModule), so that a batch starts without the
// window libraries. The module holds the window's whole program: the signal cleanup, the log,
// the application object, the window and its dialogs.
//
// `argc` and `argv` are main's, which the application object keeps using; `version` is the
// program's ZZ_VERSION. The window's exit status, or WindowEntryOtherVersion, before anything is
// done, when the module belongs to another version of the program.
namespace zz {

using WindowEntry = int (*)(int* argc, char** argv, const char* version);
inline constexpr char WindowEntryName[] = "zurezere_window_main";
inline constexpr int WindowEntryOtherVersion = -1;

} // namespace zz

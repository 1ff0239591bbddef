// The window module: everything the program needs to show its window, loaded by main only then.

#include "app/gui/F_ZurezereMain.h"
#include "app/gui/MessageBox.h"
#include "app/gui/StandardTexts.h"
#include "app/gui/WindowReporter.h"
#include "app/main/WindowEntry.h"
#include "app/StartOptions.h"
#include "settings/gui/F_ZurezereSettings.h"
#include "settings/ZurezereSettings.h"
#include "support/Log.h"
#include "support/SignalCleanup.h"

#include <cstring>
#include <memory>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <type_traits>

#if defined(_WIN32)
#define ZZ_WINDOW_ENTRY_EXPORT __declspec(dllexport)
#else
#define ZZ_WINDOW_ENTRY_EXPORT __attribute__((visibility("default")))
#endif

namespace {

int RunWindow(QApplication& app, const QStringList& arguments, const QString& startWorkbook)
{
    // The program's name for the desktop; not a display name, which Qt would append to the
    // caption of every window and dialog.
    QGuiApplication::setApplicationName(zz::WindowReporter::ApplicationTitle());
    const std::unique_ptr<QTranslator> standardTexts = zz::InstallStandardTexts(QLocale::system());
    auto settings = std::make_unique<zz::ZurezereSettings>(nullptr, zz::LoadOwnerName());
    zz::TForm_ZurezereMain window(*settings);
    // The settings dialog exists, loaded, before the first show reads the settings.
    const QStringList ignored = settings->FormCreate();
    zz::TForm_ZurezereSettings settingsDialog(*settings, &window);
    window.setSettingsCommand([&settingsDialog] { settingsDialog.exec(); });
    for (const QString& message : ignored)
        zz::MessageBox::show(nullptr, QMessageBox::Warning, zz::WindowReporter::ApplicationTitle(), message);
    window.setCommandLine(arguments);
    window.setStartWorkbook(startWorkbook);
    // The first show runs before the window appears, so a batch never shows it.
    if (const std::optional<int> status = window.FormShow())
        return *status;
    window.show();
    return app.exec();
}

} // namespace

extern "C" ZZ_WINDOW_ENTRY_EXPORT int zurezere_window_main(int* argc, char** argv, const char* version)
{
    static_assert(std::is_same_v<decltype(&zurezere_window_main), zz::WindowEntry>);
    if (version == nullptr || std::strcmp(version, ZZ_VERSION) != 0)
        return zz::WindowEntryOtherVersion;
    // This module has its own copy of the core, so its own signal cleanup and log: started here,
    // before any thread of the window, and never in the program that loaded it.
    zz::StartSignalCleanup();
    zz::LogStartup();
    // What a killed run of ours left in the temporary folder.
    zz::RemoveLeftovers(QDir::tempPath());
    int status = 0;
    {
        // The application object takes its own options (-platform, -style, ...) out of the
        // arguments first.
        QApplication app(*argc, argv);
        const zz::StartOptions start(app.arguments().mid(1), false);
        status = RunWindow(app, start.batchArguments(), start.workbook());
    }
    zz::LogShutdown();
    zz::EndSignalCleanup();
    return status;
}

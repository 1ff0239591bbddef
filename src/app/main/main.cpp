#include "app/BatchMode.h"
#include "app/ConversionRun.h"
#include "app/gui/F_ZurezereMain.h"
#include "app/gui/MessageBox.h"
#include "app/gui/StandardTexts.h"
#include "app/gui/WindowReporter.h"
#include "app/HeadlessReporter.h"
#include "settings/gui/F_ZurezereSettings.h"
#include "settings/ZurezereSettings.h"
#include "support/Log.h"

#include <memory>
#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

// Without a display: the batch on standard error, no window at all.
int RunHeadless(const QStringList& arguments)
{
    zz::HeadlessReporter reporter;
    zz::ZurezereSettings settings(nullptr, zz::LoadOwnerName());
    for (const QString& message : settings.FormCreate())
        reporter.showMessage(message);
    zz::ConversionRun run(settings, reporter);
    run.ResetConversion();
    zz::BatchMode batch(run);
    batch.setArguments(arguments);
    if (!batch.hasArguments()) {
        // No window can be shown, so there is nothing to do but say how to call the program.
        batch.ShowCommandLineUsage();
        return zz::BatchMode::Usage;
    }
    return batch.run();
}

int RunWindow(QApplication& app, const QStringList& arguments)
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
    // The first show runs before the window appears, so a batch never shows it.
    if (const std::optional<int> status = window.FormShow())
        return *status;
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    zz::LogStartup();
    int status = 0;
    if (zz::BatchMode::IsHeadless()) {
        QCoreApplication app(argc, argv);
        status = RunHeadless(app.arguments().mid(1));
    } else {
        QApplication app(argc, argv);
        status = RunWindow(app, app.arguments().mid(1));
    }
    zz::LogShutdown();
    return status;
}

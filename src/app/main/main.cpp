#include "app/BatchMode.h"
#include "app/ConversionRun.h"
#include "app/gui/F_ZurezereMain.h"
#include "app/gui/MessageBox.h"
#include "app/gui/StandardTexts.h"
#include "app/gui/WindowReporter.h"
#include "app/HeadlessReporter.h"
#include "app/StartOptions.h"
#include "settings/gui/F_ZurezereSettings.h"
#include "settings/ZurezereSettings.h"
#include "support/Log.h"
#include "support/Platform.h"
#include "support/SignalCleanup.h"

#include <cstdio>
#include <memory>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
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
    zz::ConversionRun run(reporter);
    run.ResetConversion(settings.values());
    zz::BatchMode batch(run, settings.values());
    batch.setArguments(arguments);
    if (!batch.hasArguments()) {
        // No window can be shown, so there is nothing to do but say how to call the program.
        batch.ShowCommandLineUsage();
        return zz::BatchMode::Usage;
    }
    return batch.run();
}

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

// --help, -h, --version and unusable options: answered on the terminal before anything else
// starts, so they need no display and write no log.
std::optional<int> AnswerOnTerminal(int argc, char** argv, bool headless)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const zz::StartOptions start(arguments, headless);
    if (!start.answersOnTerminal())
        return std::nullopt;
    QCoreApplication app(argc, argv);
    if (start.mode() == zz::StartOptions::Invalid) {
        zz::platform::WriteText(stderr, start.error() + u'\n');
        return zz::BatchMode::Usage;
    }
    QString text = zz::StartOptions::VersionText();
    if (start.mode() == zz::StartOptions::Help) {
        zz::HeadlessReporter reporter;
        zz::ConversionRun run(reporter);
        text = zz::BatchMode(run, zz::SettingsValues()).helpText();
    }
    zz::platform::WriteText(stdout, text + u'\n');
    return 0;
}

// Whether the program reports to a caller instead of a screen: no display (Linux), or on Windows a
// conversion that a script started (from a console, a .bat file, PowerShell, the task scheduler).
// Such a batch writes its messages to the caller's standard error and never waits for a click;
// started from Explorer or a shortcut it shows them in message boxes, as the window does.
bool ReportsToCaller(int argc, char** argv)
{
    if (zz::BatchMode::IsHeadless())
        return true;
    if (!zz::platform::AttachCallerConsole())
        return false;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Typed without a workbook, or with --open, the program opens its window all the same.
    return zz::StartOptions(arguments, false).mode() == zz::StartOptions::Batch;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: SIGTERM, SIGINT and SIGHUP end LibreOffice and remove the
    // temporary files first.
    zz::StartSignalCleanup();
    const bool headless = ReportsToCaller(argc, argv);
    if (const std::optional<int> answered = AnswerOnTerminal(argc, argv, headless))
        return *answered;
    zz::LogStartup();
    // What a killed run of ours left in the temporary folder.
    zz::RemoveLeftovers(QDir::tempPath());
    int status = 0;
    // The application object takes its own options (-platform, -style, ...) out of the arguments
    // first, as the batch has always had them.
    if (headless) {
        QCoreApplication app(argc, argv);
        status = RunHeadless(zz::StartOptions(app.arguments().mid(1), headless).batchArguments());
    } else {
        QApplication app(argc, argv);
        const zz::StartOptions start(app.arguments().mid(1), headless);
        status = RunWindow(app, start.batchArguments(), start.workbook());
    }
    zz::LogShutdown();
    zz::EndSignalCleanup();
    return status;
}

// The program: the batch, and the window through its module (app/main/WindowModule.h). It links
// the core alone, so that a batch starts without the window libraries.

#include "app/BatchMode.h"
#include "app/ConversionRun.h"
#include "app/HeadlessReporter.h"
#include "app/main/WindowModule.h"
#include "app/StartOptions.h"
#include "settings/ZurezereSettings.h"
#include "support/Log.h"
#include "support/Platform.h"
#include "support/SignalCleanup.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>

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
    const bool headless = ReportsToCaller(argc, argv);
    // Before any thread starts: SIGTERM, SIGINT and SIGHUP end LibreOffice and remove the
    // temporary files first. The window's module starts its own.
    if (headless)
        zz::StartSignalCleanup();
    if (const std::optional<int> answered = AnswerOnTerminal(argc, argv, headless))
        return *answered;
    if (!headless)
        return zz::WindowModule::RunWindow(argc, argv);
    zz::LogStartup();
    // What a killed run of ours left in the temporary folder.
    zz::RemoveLeftovers(QDir::tempPath());
    int status = 0;
    {
        // The application object takes its own options (-platform, -style, ...) out of the
        // arguments first, as the batch has always had them.
        QCoreApplication app(argc, argv);
        status = RunHeadless(zz::StartOptions(app.arguments().mid(1), headless).batchArguments());
    }
    zz::LogShutdown();
    zz::EndSignalCleanup();
    return status;
}

#pragma once

#include "settings/SettingsValues.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zz {

class ConversionRun;

// The command-line batch: converts one workbook and saves the file set into the output folder
// without asking, through the same run and save as the window. Messages go through the run's
// reporter (message boxes in the window, standard error without a display).
class BatchMode {
public:
    // The process's exit status after a batch.
    enum Status : int {
        Saved = 0,    // the table was accepted and the file set saved
        Rejected = 1, // "Fehler beim Konvertieren"; nothing was written
        Usage = 2,    // no usable workbook: the usage message was shown
        Failed = 3,   // an error ended the run or the save ("Excel konnte nicht gestartet werden!")
    };

    // The batch converts and saves with `settings`, the current settings when it is set up.
    BatchMode(ConversionRun& run, const SettingsValues& settings);

    // The value of the first argument that begins with `name` (its "=" included, letters a to z
    // compared without regard to case): at most 255 characters after the name, trimmed.
    static QString GetCommandLineValue(const QStringList& arguments, const QString& name);

    // Takes InFile=, OutDir= and MapFile= from the arguments (without the program name) into the
    // run values; without "InFile=" the first argument, whole, is the workbook.
    void setArguments(const QStringList& arguments);
    void setInFile(const QString& path);
    void setOutDir(const QString& path);
    void setMapFile(const QString& path);

    // True when any argument was given: the program then runs as a batch.
    bool hasArguments() const { return !m_arguments.isEmpty(); }

    // Converts and saves: Usage when the workbook is not a file (a line saying what stands there
    // comes before the usage), else the status of the run and save. The output folder is created
    // with its parents before the save. Every error is caught and shown with its file and cause in
    // German.
    Status run();

    // The usage message with the current values (before any default). It names the program by
    // the file name under which it was started (argv[0] without its folder), so that the example
    // can be typed as shown.
    QString usageText() const;
    void ShowCommandLineUsage();

    // The answer to --help: how to call the program, the three arguments, the options, the exit
    // statuses and where the log is.
    QString helpText() const;

    // True when no window can be shown: no X11 or Wayland display, or the offscreen platform.
    static bool IsHeadless(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

private:
    ConversionRun& m_run;
    SettingsValues m_settings;
    QStringList m_arguments;
    QString m_programName;
};

} // namespace zz

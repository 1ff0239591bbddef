#pragma once

#include "settings/ZurezereSettings.h"
#include "support/Log.h"
#include "testsupport/Reporters.h"
#include "testsupport/TestHelpers.h"
#include "zurezere/RunContext.h"

#include <memory>
#include <QSettings>
#include <QTemporaryDir>

namespace zz::test {

// The settings of a first start: loaded from an empty temporary store.
inline SettingsValues FirstStartSettings(const QTemporaryDir& dir)
{
    ZurezereSettings settings(
        std::make_unique<QSettings>(dir.filePath(QStringLiteral("Zurezere.conf")), QSettings::IniFormat),
        QStringLiteral("Ridezizi-Roverezuv 1.0"));
    settings.FormCreate();
    return settings.values();
}

// One run's values, views and settings (run.settings, those of a first start), the log in a
// temporary folder, its clock at 5 March 2026 10:00.
struct RunFixture {
    RunFixture() : run{values, views, FirstStartSettings(dir), reporter}
    {
        SetLogClockForTesting([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
    }
    ~RunFixture() { SetLogClockForTesting({}); }
    RunFixture(const RunFixture&) = delete;
    RunFixture& operator=(const RunFixture&) = delete;

    // Every line of the log, line ends included.
    QString logText() const { return log.text(); }

    TemporaryLog log;
    QTemporaryDir dir;
    RunValues values;
    Views views;
    StatusRecordingReporter reporter;
    RunContext run;
};

inline QStringList Lines(const LineList& view, qsizetype from = 0)
{
    QStringList lines;
    for (qsizetype i = from; i < view.count(); ++i)
        lines.append(view.line(i));
    return lines;
}

} // namespace zz::test

#pragma once

#include "settings/ZurezereSettings.h"
#include "support/Log.h"
#include "support/RunReporter.h"
#include "zurezere/RunContext.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace zz::test {

// A reporter that remembers what a run showed.
class RecordingReporter : public SilentReporter {
public:
    void setStatusText(int panel, const QString& text) override
    {
        SilentReporter::setStatusText(panel, text);
        if (panel == 0)
            statusHistory.append(text);
    }
    void processEvents() override { ++eventRounds; }

    QStringList statusHistory;
    int eventRounds = 0;
};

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
// temporary folder.
struct RunFixture {
    RunFixture() : run{values, views, FirstStartSettings(dir), reporter}
    {
        SetLogDirectoryForTesting(QDir(dir.path()).filePath(QStringLiteral("log")) + u'/');
        SetLogClockForTesting([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
    }
    ~RunFixture()
    {
        SetLogClockForTesting({});
        SetLogDirectoryForTesting(QString());
    }
    RunFixture(const RunFixture&) = delete;
    RunFixture& operator=(const RunFixture&) = delete;

    // Every line of the month's log file.
    QString logText() const
    {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("log/202603.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readAll());
    }

    QTemporaryDir dir;
    RunValues values;
    Views views;
    RecordingReporter reporter;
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

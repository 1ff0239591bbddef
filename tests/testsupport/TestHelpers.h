#pragma once

#include "support/LineSink.h"
#include "support/Locale.h"

#include <optional>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace zz::test {

// Collects the lines of a run's error view.
class StringSink : public LineSink {
public:
    void appendLine(const QString& line) override { lines.append(line); }
    QStringList lines;
};

// Pins the decimal separator for the lifetime of the guard.
class DecimalSeparatorGuard {
public:
    explicit DecimalSeparatorGuard(QChar separator) { SetDecimalSeparatorForTesting(separator); }
    ~DecimalSeparatorGuard() { SetDecimalSeparatorForTesting(std::nullopt); }
    DecimalSeparatorGuard(const DecimalSeparatorGuard&) = delete;
    DecimalSeparatorGuard& operator=(const DecimalSeparatorGuard&) = delete;
};

// Sends the log to a temporary folder for the guard's lifetime (without it, tests log nothing);
// messages() gives the message part of every line written so far, oldest first.
class TemporaryLog {
public:
    TemporaryLog();
    ~TemporaryLog();
    TemporaryLog(const TemporaryLog&) = delete;
    TemporaryLog& operator=(const TemporaryLog&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QStringList messages() const;

private:
    QTemporaryDir m_dir;
};

// The environment of the program run as a batch process in a test: no display, C locale, its
// own settings store and data folder below `home` (created), never the user's own.
QProcessEnvironment BatchEnvironment(const QString& home);

} // namespace zz::test

#pragma once

#include "support/LineSink.h"
#include "support/Locale.h"

#include <QStringList>
#include <optional>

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

} // namespace zz::test

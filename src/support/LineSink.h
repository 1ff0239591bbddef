#pragma once

#include <QString>

namespace zz {

// Where the messages of a run go: the error view of the window, a list in a test.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void appendLine(const QString& line) = 0;
};

} // namespace zz

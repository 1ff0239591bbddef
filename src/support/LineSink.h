#pragma once

#include <initializer_list>
#include <QString>
#include <QStringView>

namespace zz {

// Where the messages of a run go: the error view of the window, a list in a test.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void appendLine(const QString& line) = 0;
    // The pieces joined into one line; a sink that stores lines its own way may do without the
    // joined string.
    virtual void appendJoined(std::initializer_list<QStringView> pieces)
    {
        QString line;
        for (const QStringView piece : pieces)
            line += piece;
        appendLine(line);
    }
    // The reader starts on data row `row` (1-based; 0 after the last): the lines that follow are
    // about that row until the next call.
    virtual void beginRow(int row) { static_cast<void>(row); }
};

} // namespace zz

#pragma once

#include <QString>
#include <vector>

namespace zz {

// Which data row and which article the message lines of a run are about, so that the error view
// can show them beside each message. The lines themselves stay exactly as they are worded. A run
// tags its lines in spans, in order; a line outside every span is about no article.
class LineOrigins {
public:
    struct Origin {
        int row = 0; // the workbook row, 1-based
        QString article;
    };

    void clear() { m_spans.clear(); }
    bool isEmpty() const { return m_spans.empty(); }

    // Tags the lines from `from` to before `to`, which come after every line tagged so far.
    void tag(qsizetype from, qsizetype to, int row, const QString& article);

    // The origin of a line; nullptr for one about no article.
    const Origin* find(qsizetype line) const;

private:
    struct Span {
        qsizetype from;
        qsizetype to;
        Origin origin;
    };
    std::vector<Span> m_spans;
};

} // namespace zz

#include "zurezere/LineOrigins.h"

#include <algorithm>

namespace zz {

void LineOrigins::tag(qsizetype from, qsizetype to, int row, const QString& article)
{
    if (to <= from)
        return;
    if (!m_spans.empty() && from < m_spans.back().to)
        from = m_spans.back().to; // never twice: the earlier tag stays
    if (to <= from)
        return;
    m_spans.push_back({from, to, {row, article}});
}

const LineOrigins::Origin* LineOrigins::find(qsizetype line) const
{
    // The first span that ends after the line; it holds the line if it also starts at or before it.
    const auto span = std::upper_bound(m_spans.begin(), m_spans.end(), line,
                                       [](qsizetype wanted, const Span& s) { return wanted < s.to; });
    if (span == m_spans.end() || span->from > line)
        return nullptr;
    return &span->origin;
}

} // namespace zz

#pragma once

#include "support/LineSink.h"

#include <cstdint>
#include <memory>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zz {

// One of the five views of a run: an ordered list of text lines that a run appends to.
// Lines are stored compactly (millions of them per run). With the prefix index switched on,
// hasLineStartingWith() answers in constant time, exactly as a scan from the first line would.
class LineList : public LineSink {
public:
    enum class PrefixIndex { Off, On };

    explicit LineList(PrefixIndex index = PrefixIndex::Off);
    ~LineList() override;
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;

    void clear();
    void append(const QString& line);
    void appendLine(const QString& line) override { append(line); }

    qsizetype count() const;
    QString line(qsizetype index) const;

    // Takes every line out (the list is empty afterwards), for putting them back in another order.
    QStringList takeAll();

    // True when some line begins with `text` (equal lines count); false for an empty list.
    bool hasLineStartingWith(const QString& text) const;

    // The line as stored (UTF-8), for writers that convert many lines fast.
    QByteArray lineUtf8(qsizetype index) const;
    // The same bytes without a copy; valid until the list changes.
    QByteArrayView lineBytes(qsizetype index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace zz

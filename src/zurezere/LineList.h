#pragma once

#include "support/LineSink.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace zz {

// One line put together from pieces straight in the form a line list holds (UTF-8), without a
// string of its own; the line reads as the pieces joined into one string would. Reused from
// line to line, it keeps its room.
class LineBuilder {
public:
    LineBuilder() = default;
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;

    void clear()
    {
        m_size = 0;
        m_pendingHigh = 0;
    }
    LineBuilder& operator<<(QStringView text);
    LineBuilder& operator<<(const QString& text) { return *this << QStringView(text); }
    LineBuilder& operator<<(char16_t c) { return *this << QStringView(&c, 1); }
    // Plain ASCII text, as in the record literals.
    template <std::size_t N> LineBuilder& operator<<(const char (&ascii)[N])
    {
        appendAscii(ascii, qsizetype(N - 1));
        return *this;
    }
    LineBuilder& operator<<(std::int64_t number);
    // Windows-1252 bytes, as fixed texts hold them.
    LineBuilder& appendCp1252(const char* data, qsizetype size);

    // The bytes of the line; a high surrogate left at the end counts as half a pair.
    QByteArrayView finish();

private:
    char* room(qsizetype most)
    {
        if (m_capacity - m_size < most)
            grow(most);
        return m_bytes.get() + m_size;
    }
    void grow(qsizetype most);
    void appendAscii(const char* ascii, qsizetype size)
    {
        if (size == 0)
            return;
        // An ASCII character is never the second half of a pair.
        if (m_pendingHigh != 0)
            replacePendingHigh();
        std::memcpy(room(size), ascii, static_cast<std::size_t>(size));
        m_size += size;
    }
    void replacePendingHigh();

    std::unique_ptr<char[]> m_bytes;
    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    char16_t m_pendingHigh = 0; // the last piece ended with it: a pair if the next begins low
};

// Where a list that passes its lines on puts them (LineList::passLinesTo): each line as the list
// would hold it, UTF-8. May throw; the list then counts the line as appended.
class LineWriter {
public:
    virtual ~LineWriter() = default;
    virtual void writeLine(QByteArrayView utf8) = 0;
};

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
    void append(LineBuilder& line);
    void appendLine(const QString& line) override { append(line); }
    void appendJoined(std::initializer_list<QStringView> pieces) override;

    // From now on every line appended goes to `writer`, which must outlive the passing, and is not
    // held: the lines held so far go there first, in order, and are given up. count() goes on
    // counting every line; there is no line to read or look for. clear() ends the passing. For a
    // list without the prefix index.
    void passLinesTo(LineWriter& writer);
    bool passesLines() const;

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
    // Room for a line of at most `need` bytes, and the line's end once it is written there.
    char* room(qsizetype need);
    void commit(const char* end);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    LineBuilder m_pieces; // joins the pieces of appendJoined()
};

} // namespace zz

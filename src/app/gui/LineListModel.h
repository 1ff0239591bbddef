#pragma once

#include <QAbstractListModel>
#include <QByteArray>

namespace zz {

class LineList;

// Shows one view of a run, reading its lines on demand (nothing is copied). A run only appends
// to its lists, so the model is told at fixed points: detach() before a run clears the lists,
// refresh() to show the lines appended since, reset() after lines were put in another order.
class LineListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit LineListModel(const LineList& lines, QObject* parent = nullptr);
    const LineList& lines() const { return m_lines; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void detach();
    void refresh();
    void reset();

    // The length in characters of the longest line shown, for the width of the view.
    qsizetype longestLine() const { return m_longest; }

    // Counts the shown lines that begin with `prefix` (the records a tab is named after, such as
    // "A;" for the articles); an empty prefix counts every line.
    void setCountedPrefix(const QByteArray& prefix);
    qsizetype countedRows() const { return m_counted; }

    // The line as the view draws it: each line break inside it (CR LF, CR, LF, and the other
    // characters that break a line) becomes BreakMark.
    static QString DisplayText(const QString& line);
    static constexpr QChar BreakMark = QChar(0x21B5); // DOWNWARDS ARROW WITH CORNER LEFTWARDS

Q_SIGNALS:
    void longestLineChanged(qsizetype length);
    // The number of lines shown changed (detach, refresh, reset); `counted` of them begin with
    // the counted prefix.
    void rowsShownChanged(qsizetype rows, qsizetype counted);

private:
    void measure(qsizetype from, qsizetype to);

    const LineList& m_lines;
    qsizetype m_rows = 0;
    qsizetype m_longest = 0;
    qsizetype m_longestRow = -1;
    QByteArray m_prefix;
    qsizetype m_counted = 0;
};

} // namespace zz

#pragma once

#include <functional>
#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace zz {

class LineList;
class LineOrigins;

// Shows one view of a run, reading its lines on demand (nothing is copied). A run only appends
// to its lists, so the model is told at fixed points: detach() before a run clears the lists,
// refresh() to show the lines appended since, reset() after lines were put in another order.
class LineListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The data row and article a line is about ("Zeile 12 · A-100"), empty for none.
    static constexpr int OriginRole = Qt::UserRole + 1;

    explicit LineListModel(const LineList& lines, QObject* parent = nullptr);
    const LineList& lines() const { return m_lines; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void detach();
    void refresh();
    void reset();

    // The length in characters of the longest line shown, for the width of the view.
    qsizetype longestLine() const { return m_longest; }

    // Counts the lines that begin with `prefix` (the records a tab is named after, such as "A;"
    // for the articles), shown or filtered out; an empty prefix counts every line.
    void setCountedPrefix(const QByteArray& prefix);
    qsizetype countedRows() const { return m_counted; }

    // The row and article of each line, for OriginRole; nullptr for none.
    void setOrigins(const LineOrigins* origins) { m_origins = origins; }
    bool hasOrigins() const;

    // Shows only the lines (their UTF-8) that `keep` accepts; an empty function shows them all.
    void setLineFilter(std::function<bool(QByteArrayView)> keep);

    // The line as the view draws it: each line break inside it (CR LF, CR, LF, and the other
    // characters that break a line) becomes BreakMark.
    static QString DisplayText(const QString& line);
    static constexpr QChar BreakMark = QChar(0x21B5); // DOWNWARDS ARROW WITH CORNER LEFTWARDS

Q_SIGNALS:
    void longestLineChanged(qsizetype length);
    // The number of lines shown changed (detach, refresh, reset); `counted` of the view's lines
    // begin with the counted prefix.
    void rowsShownChanged(qsizetype rows, qsizetype counted);

private:
    // Takes the lines from m_scanned to `to` into the rows shown.
    void scan(qsizetype to);
    qsizetype lineOf(int row) const { return m_keep ? m_shown[static_cast<std::size_t>(row)] : row; }

    const LineList& m_lines;
    const LineOrigins* m_origins = nullptr;
    std::function<bool(QByteArrayView)> m_keep;
    std::vector<qsizetype> m_shown; // with a filter: the line of each row
    qsizetype m_scanned = 0;
    qsizetype m_rows = 0;
    qsizetype m_longest = 0;
    QByteArray m_prefix;
    qsizetype m_counted = 0;
};

} // namespace zz

#pragma once

#include <QListView>

class QAction;

namespace zz {

class LineListModel;

// A read-only, unwrapped view of one line list. Only the visible lines are laid out, so a run of
// a million lines shows at once. Selected lines are copied with the usual shortcut or the
// context menu ("Kopieren", "Alles auswählen").
class LineView : public QListView {
    Q_OBJECT

public:
    explicit LineView(LineListModel* model, QWidget* parent = nullptr);

    // Shows beside each line the data row and article it is about (LineListModel::OriginRole), in
    // a column of its own drawn apart from the text, while the model has any.
    void setOriginColumn(bool shown);
    int originColumnWidth() const;

    // The selected lines, in order, one per line; a line break inside a line is copied as one.
    QString selectedText() const;
    void copySelection() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateWidth(qsizetype longestLine);

    LineListModel* m_lines = nullptr;
    bool m_originColumn = false;

    QAction* m_copy = nullptr;
    QAction* m_selectAll = nullptr;
};

} // namespace zz

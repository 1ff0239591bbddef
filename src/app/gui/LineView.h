#pragma once

#include <QListView>

namespace zz {

class LineListModel;

// A read-only, unwrapped view of one line list. Only the visible lines are laid out, so a run of
// a million lines shows at once. Selected lines are copied with the usual shortcut.
class LineView : public QListView {
    Q_OBJECT

public:
    explicit LineView(LineListModel* model, QWidget* parent = nullptr);

    // The selected lines, in order, one per line.
    QString selectedText() const;
    void copySelection() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateWidth(qsizetype longestLine);
};

} // namespace zz

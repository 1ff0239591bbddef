#pragma once

#include <QCheckBox>

namespace zz {

// A check box whose caption wraps at the box's width instead of widening the window. The
// caption stays the check box's text(); the whole area of the box toggles it.
class WrappingCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // Room taken by the indicator and the gap before the caption.
    int indent() const;
};

} // namespace zz

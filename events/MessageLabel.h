#pragma once

#include <QLabel>

// The error box's message as written: it wraps at spaces and after slashes,
// and a run too long for a line (a long file name) wraps anywhere, so no
// invisible break characters are put into the text a screen reader reads.
// As wide as its text on one line, up to the box's usual widest (half the
// screen, at most 500 pixels); as high as its lines at the width it is given.
class MessageLabel : public QLabel {
    Q_OBJECT
public:
    MessageLabel(const QString &text, QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int widestLine() const;
};

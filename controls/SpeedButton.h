#pragma once

#include "ControlEvent.h"

#include <QImage>
#include <QToolButton>

// A raised button that shows a glyph and never takes the keyboard focus.
// Its hint shows as a tooltip; a disabled button greys its glyph and ignores
// clicks. Code may run OnClick directly, whatever the enabled state.
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget *parent);

    // The glyph's bottom-left pixel is its transparent colour.
    void setGlyph(const QImage &glyph);
    void setHint(const QString &hint);
    QString Hint() const;

    ControlEvent OnClick;

protected:
    // The glyph is drawn pixel for pixel at any scaling of the screen.
    void paintEvent(QPaintEvent *event) override;
};

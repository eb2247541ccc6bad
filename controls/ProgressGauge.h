#pragma once

#include "ControlEvent.h"

#include <QWidget>

// A horizontal bar filled from the left in black on white inside a one-pixel
// border, with the percentage as centred text ("42%"). A click or a drag
// with the left button asks to move to the point under the pointer.
class ProgressGauge : public QWidget {
    Q_OBJECT
public:
    explicit ProgressGauge(QWidget *parent);

    // Clamped into 0 to 100; repaints only when the shown value changes.
    void setProgress(int percent);
    int Progress() const { return progress; }

    // Raised at the press of the left button on the gauge and at each move
    // while it is held; PointAsked is then where along the bar, from 0 (its
    // left end) to 1 (its right end).
    ControlEvent OnSeek;
    double PointAsked() const { return pointAsked; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void askFor(int x);

    int progress = 0;
    double pointAsked = 0;
};

#pragma once

#include <QWidget>

// A horizontal bar filled from the left in black on white inside a one-pixel
// border, with the percentage as centred text ("42%").
class ProgressGauge : public QWidget {
    Q_OBJECT
public:
    explicit ProgressGauge(QWidget *parent);

    // Clamped into 0 to 100; repaints only when the shown value changes.
    void setProgress(int percent);
    int Progress() const { return progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int progress = 0;
};

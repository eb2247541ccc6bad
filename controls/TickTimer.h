#pragma once

#include "ControlEvent.h"

#include <QObject>
#include <QTimer>

// Raises OnTimer every interval on the event-loop thread, from the moment it
// is built until it is destroyed. Ticks do nothing while an error box is open.
class TickTimer : public QObject {
    Q_OBJECT
public:
    TickTimer(QObject *parent, int intervalMs);

    int Interval() const { return timer.interval(); }
    bool Enabled() const { return timer.isActive(); }
    // Tests that run every tick themselves switch the clock off.
    void setEnabled(bool on) { on ? timer.start() : timer.stop(); }

    ControlEvent OnTimer;

private:
    QTimer timer;
};

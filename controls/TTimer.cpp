/*
 * Starts its timer on construction and passes each timeout to OnTimer through dispatchTick.
 */
#include "TTimer.h"

#include "EventDispatch.h"

TTimer::TTimer(QObject *parent, int intervalMs) : QObject(parent)
{
    connect(&timer, &QTimer::timeout, this, [this] { dispatchTick(OnTimer, this); });
    timer.start(intervalMs);
}

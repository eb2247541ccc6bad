/*
 * Runs from construction on, handing each timeout to OnTimer through dispatchTick.
 */
#include "TickTimer.h"

#include "EventDispatch.h"

TickTimer::TickTimer(QObject *parent, int intervalMs) : QObject(parent)
{
    connect(&timer, &QTimer::timeout, this, [this] { dispatchTick(OnTimer); });
    timer.start(intervalMs);
}

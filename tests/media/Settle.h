#pragma once

#include "MediaDevice.h"
#include "PumpUntil.h"

#include <QCoreApplication>

// Runs the window's events until the device has carried out every command it
// was given and handled what reached it before, and the window has taken
// what the device told it; what a test reads next is what happened, not
// what was asked.
inline bool settle(const MediaDevice &device, int timeoutMs = 5000)
{
    const bool settled = pumpUntil([&] { return !device.settling(); }, timeoutMs);
    QCoreApplication::processEvents();
    return settled;
}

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

#include "PlayerError.h"

#include <QString>

#include <gtest/gtest.h>

// Opens path and waits for the outcome: the failure the device raised or
// reported later, or empty once the file is open.
inline QString openFailure(MediaDevice &device, const QString &path, int timeoutMs = 15000)
{
    QString reported;
    device.setFailureListener([&](const PlaybackError &error) { reported = error.message; });
    QString raised;
    try {
        device.open(path);
    } catch (const PlayerError &error) {
        raised = error.message();
    }
    settle(device, timeoutMs);
    device.setFailureListener({});
    return raised.isEmpty() ? reported : raised;
}

// Opens path, which must open.
inline void openSettled(MediaDevice &device, const QString &path)
{
    const QString failure = openFailure(device, path);
    EXPECT_TRUE(failure.isEmpty()) << path.toStdString() << ": " << failure.toStdString();
}

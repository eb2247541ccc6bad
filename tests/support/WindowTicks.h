#pragma once

#include "MediaDevice.h"

#include <QObject>
#include <QString>
#include <QTimer>

// Drives the device as the window does: a tick every 100 ms reads the
// position while a file plays and tells what follows (next, as it stands at
// each tick), or that nothing does. The window's ticks run from its start,
// before any file is opened.
inline void tickLikeTheWindow(QTimer &ticker, MediaDevice &device, const QString &next)
{
    QObject::connect(&ticker, &QTimer::timeout, [&device, &next] {
        const bool playing = device.mode() == MediaMode::Playing;
        if (playing)
            device.positionMs();
        device.prepareNext(playing ? next : QString());
    });
    device.prepareNext({});
    ticker.start(100);
}

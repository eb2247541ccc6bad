#pragma once

#include "FileList.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until the list has taken the latest listing asked for,
// returning as soon as it has; false when it has not within the time.
inline bool waitForListingOf(const FileList &list, int timeoutMs = 10000)
{
    if (list.Busy()) {
        QEventLoop loop;
        QObject::connect(&list, &FileList::listingLanded, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // What the landing queued (a focus move's action, a layout pass) runs too.
    QCoreApplication::processEvents();
    return !list.Busy();
}

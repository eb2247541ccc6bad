#pragma once

#include "FileList.h"
#include "PumpUntil.h"

#include <QCoreApplication>

// Runs the event loop until the list has taken the latest listing asked for;
// false when it has not within a generous time.
inline bool waitForListingOf(const FileList &list)
{
    const bool landed = pumpUntil([&list] { return !list.Busy(); }, 10000);
    // What the landing queued (a focus move's action) runs too.
    QCoreApplication::processEvents();
    return landed;
}

#pragma once

#include <QString>

// Hands a file to the player already running on the session bus, which
// plays it in its window; false when there is no bus, no player owns the
// desktop application's name, or it did not answer within a second: this
// start then opens a window of its own.
bool handToRunningPlayer(const QString &address);

#pragma once

#include "PlayerError.h"

#include <QString>

#include <functional>

// The message of the error an operation raises, or "(no error)".
inline QString errorOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const PlayerError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

/*
 * Runs handlers so that what they throw ends in the error box; input and ticks are dropped while
 * such a box is open or waiting.
 */
#include "EventDispatch.h"

#include "ErrorBox.h"
#include "PlayerError.h"

#include <exception>

void dispatchEvent(const ControlEvent &handler) noexcept
{
    // Calling an empty function would throw and show an error for a control that has no handler.
    if (!handler)
        return;
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    try {
        ErrorBox::show(message);
    } catch (...) {
        // Nothing is left to tell the user with; keep the event loop alive.
    }
}

void dispatchInput(const ControlEvent &handler) noexcept
{
    if (inputBlocked())
        return;
    dispatchEvent(handler);
}

void dispatchTick(const ControlEvent &handler) noexcept { dispatchInput(handler); }

bool inputBlocked() noexcept { return ErrorBox::isOpen(); }

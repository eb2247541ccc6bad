#pragma once

#include "ControlEvent.h"

// The one place where controls run their event handlers. A handler may raise;
// its error is shown here, so no exception ever unwinds through Qt's or
// GStreamer's frames. The error box opens and this returns at once.
void dispatchEvent(const ControlEvent &handler) noexcept;

// The same for timer ticks, which do nothing while an error box is open.
void dispatchTick(const ControlEvent &handler) noexcept;

// The same for the user's input that may arrive while a box blocks the
// window: a button's or entry's action called by an assistive program or a
// shortcut. It does nothing while a box is open, as a click does nothing then.
void dispatchInput(const ControlEvent &handler) noexcept;

// True while an error box blocks the window.
bool inputBlocked() noexcept;

#pragma once

#include "ControlEvent.h"

// The one place where controls run their event handlers. A handler may raise;
// its error is shown here, so no exception ever unwinds through Qt's or
// GStreamer's frames.
void dispatchEvent(const ControlEvent &handler) noexcept;

// The same for timer ticks, which do nothing while an error box is open.
void dispatchTick(const ControlEvent &handler) noexcept;

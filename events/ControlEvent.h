#pragma once

#include <functional>

// A control's event handler. Each handler knows which control it serves, so
// it is given nothing.
using ControlEvent = std::function<void()>;

#pragma once

#include <functional>

class QObject;

// An event handler: it is given the control that raised the event.
using TNotifyEvent = std::function<void(QObject *Sender)>;

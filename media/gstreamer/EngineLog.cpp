#include "EngineLog.h"

// Warnings too are off unless asked for: a player says what went wrong in
// its error box, and the log is for a report.
Q_LOGGING_CATEGORY(engineLog, "player.engine", QtCriticalMsg)

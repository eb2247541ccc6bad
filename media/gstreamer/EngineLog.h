#pragma once

#include <QLoggingCategory>

// The engine's commands, transitions and errors, off by default; on with
// QT_LOGGING_RULES="player.engine.debug=true".
Q_DECLARE_LOGGING_CATEGORY(engineLog)

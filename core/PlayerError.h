#pragma once

#include <QString>
#include <stdexcept>

// An error raised by a control. Handlers never catch it; the event dispatch
// shows its message to the user and the event loop goes on.
class PlayerError : public std::runtime_error {
public:
    explicit PlayerError(const QString &message)
        : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromStdString(what()); }
};

// A failure of the sound output itself (no sound server, or the server gone),
// not of the file: every file would fail the same way.
class SoundOutputError : public PlayerError {
public:
    using PlayerError::PlayerError;
};

#pragma once

#include "MediaDevice.h"

#include <QMap>
#include <QString>
#include <QStringList>

// A media device whose modes and positions the test sets exactly. It keeps
// the device's rules (no file open raises, pause toggles, play rewinds at the
// end) and logs every call that changes something, such as "open /a.wav".
class FakeMediaDevice : public MediaDevice {
public:
    void open(const QString &path) override;
    void close() override;
    bool isOpen() const override { return opened; }
    void play() override;
    void pause() override;
    void stop() override;
    // Logged as "seek 1500"; at or past the length a file that plays ends.
    void seek(std::int32_t positionMs) override;
    MediaMode mode() const override;
    std::int32_t positionMs() const override;
    std::int32_t lengthMs() const override;
    bool hasEnded() const override { return ended; }
    std::optional<PlaybackError> takePlaybackError() override;
    void setEndListener(std::function<void()> listener) override { endListener = std::move(listener); }
    void setFailureListener(std::function<void(const PlaybackError &)> listener) override
    {
        failureListener = std::move(listener);
    }
    // Kept, not logged: the window tells it at every tick.
    void prepareNext(const QString &path) override { preparedPath = path; }

    // Script: the next opens of path fail with message; with soundOutput, as
    // the sound output failing.
    void failOpen(const QString &path, const QString &message, bool soundOutput = false)
    {
        openFailures[path] = {message, soundOutput};
    }
    void setLengthMs(std::int32_t length) { lengthOfOpenFile = length; }
    void setPositionMs(std::int32_t position) { position_ = position; }
    // Plays to the end on its own, and tells the listener as the real device does.
    void finish();
    // Stops part-way on an error of the media service (or of the sound output).
    void failPartWay(const QString &message, bool soundOutput = false);
    // Reports, as a device that opens after returning does, that the last
    // open failed (or the sound output stopped answering): nothing is open.
    void reportFailure(const QString &message, bool soundOutput = false);

    QStringList calls;
    QString openPath;
    // The last file the window prepared to follow the open one.
    QString preparedPath;
    std::int32_t lengthOnOpen = 1000;

private:
    enum class Intent { Stopped, Playing, Paused };
    void requireOpen() const;

    QMap<QString, PlaybackError> openFailures;
    bool opened = false;
    bool ended = false;
    Intent intent = Intent::Stopped;
    std::int32_t position_ = 0;
    std::int32_t lengthOfOpenFile = 0;
    std::optional<PlaybackError> playbackError;
    std::function<void()> endListener;
    std::function<void(const PlaybackError &)> failureListener;
};

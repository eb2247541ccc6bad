/*
 * Plays nothing and has no clock: calls change a few fields at once, and the queries read them
 * back. An open first clears the old state through close, then either throws the scripted failure
 * or marks the file open. The end comes through finish or failPartWay, which set ended before
 * calling the end listener; mode looks at ended before intent, so an ended file reads as stopped
 * even while intent is still Playing.
 */
#include "FakeMediaDevice.h"

#include "PlayerError.h"

#include <algorithm>

void FakeMediaDevice::requireOpen() const
{
    if (!opened)
        throw PlayerError(QString::fromLatin1(kNoDeviceOpen));
}

void FakeMediaDevice::open(const QString &path)
{
    calls << QStringLiteral("open ") + path;
    // Runs before the failure check, so a failed open also leaves the previous file closed.
    close();
    if (openFailures.contains(path)) {
        const PlaybackError failure = openFailures.value(path);
        if (failure.soundOutput)
            throw SoundOutputError(failure.message);
        throw PlayerError(failure.message);
    }
    opened = true;
    openPath = path;
    lengthOfOpenFile = lengthOnOpen;
}

void FakeMediaDevice::close()
{
    opened = false;
    ended = false;
    intent = Intent::Stopped;
    position_ = 0;
    playbackError.reset();
}

void FakeMediaDevice::play()
{
    requireOpen();
    calls << QStringLiteral("play");
    if (position_ >= lengthOfOpenFile)
        position_ = 0;
    ended = false;
    intent = Intent::Playing;
}

void FakeMediaDevice::pause()
{
    requireOpen();
    calls << QStringLiteral("pause");
    // finish leaves intent at Playing, so without this a pause after the end would turn it to
    // Paused.
    if (ended)
        return;
    if (intent == Intent::Playing)
        intent = Intent::Paused;
    else if (intent == Intent::Paused)
        intent = Intent::Playing;
}

void FakeMediaDevice::stop()
{
    requireOpen();
    calls << QStringLiteral("stop");
    ended = false;
    intent = Intent::Stopped;
}

void FakeMediaDevice::seek(std::int32_t positionMs)
{
    if (!opened)
        return;
    calls << QStringLiteral("seek %1").arg(positionMs);
    // With a length of 1000, -50 becomes 0 and 5000 becomes 1000.
    position_ = std::clamp(positionMs, 0, lengthOfOpenFile);
    if (position_ < lengthOfOpenFile)
        return;
    // Only a playing file ends here and tells the listener; a paused one just stops, with ended
    // left as it was.
    if (intent == Intent::Playing)
        finish();
    else
        intent = Intent::Stopped;
}

MediaMode FakeMediaDevice::mode() const
{
    if (!opened)
        return MediaMode::NotReady;
    if (ended)
        return MediaMode::Stopped;
    switch (intent) {
    case Intent::Playing:
        return MediaMode::Playing;
    case Intent::Paused:
        return MediaMode::Paused;
    case Intent::Stopped:
        break;
    }
    return MediaMode::Stopped;
}

std::int32_t FakeMediaDevice::positionMs() const { return opened ? position_ : 0; }

std::int32_t FakeMediaDevice::lengthMs() const
{
    requireOpen();
    return lengthOfOpenFile;
}

std::optional<PlaybackError> FakeMediaDevice::takePlaybackError()
{
    auto error = playbackError;
    playbackError.reset();
    return error;
}

void FakeMediaDevice::finish()
{
    position_ = lengthOfOpenFile;
    ended = true;
    if (endListener)
        endListener();
}

void FakeMediaDevice::failPartWay(const QString &message, bool soundOutput)
{
    // Unlike finish, the position stays where it was. The error is stored before the listener
    // runs, so the listener can already take it.
    ended = true;
    playbackError = PlaybackError{message, soundOutput};
    if (endListener)
        endListener();
}

void FakeMediaDevice::reportFailure(const QString &message, bool soundOutput)
{
    calls << QStringLiteral("failure reported");
    opened = false;
    intent = Intent::Stopped;
    if (failureListener)
        failureListener({message, soundOutput, true});
}

/*
 * Passes playback commands and queries to the device it owns and turns the device's end and
 * failure reports into control events. Open saves the run's order before clearing it, so that a
 * failure reported after Open has returned can still bring it back.
 */
#include "MediaPlayer.h"

#include "EventDispatch.h"
#include "PlayerError.h"

MediaPlayer::MediaPlayer(QWidget *parent, std::unique_ptr<MediaDevice> device)
    : QWidget(parent), picture(std::make_unique<PictureWindow>(parent ? parent->window() : nullptr)),
      media(std::move(device))
{
    setFocusPolicy(Qt::NoFocus);
    hide();
    media->setVideoOutput(picture.get());
    media->setEndListener([this] { dispatchTick(OnEnd); });
    media->setFailureListener([this](const PlaybackError &error) { onDeviceFailure(error); });
}

// As Open would have raised it: during a run, a file that fails shows its box
// and the run goes on; a failure of the sound output ends the run.
void MediaPlayer::onDeviceFailure(const PlaybackError &error)
{
    if (error.soundOutput)
        Run = RunOrder::End;
    else if (runAtOpen == RunOrder::Advance)
        Run = RunOrder::Advance;
    // Used up here, so a second failure of the same file does not set the run going again.
    runAtOpen = RunOrder::None;
    if (error.duringOpen)
        dispatchEvent(OnOpenFailed);
    const QString message = error.message;
    dispatchEvent([message] { throw PlayerError(message); });
}

MediaPlayer::~MediaPlayer() { media->close(); }

void MediaPlayer::Open()
{
    endTaken = false;
    runAtOpen = Run;
    try {
        // If this throws, the reset of Run below is skipped: an Advance stays in force, or becomes
        // End when the sound output failed.
        media->open(FileName);
    } catch (const SoundOutputError &) {
        if (Run == RunOrder::Advance)
            Run = RunOrder::End;
        throw;
    }
    Run = RunOrder::None;
}

void MediaPlayer::Play()
{
    endTaken = false;
    media->play();
}

void MediaPlayer::Pause() { media->pause(); }
void MediaPlayer::Stop()
{
    Run = RunOrder::None;
    endTaken = false;
    media->stop();
}

void MediaPlayer::Seek(std::int32_t positionMs) { media->seek(positionMs); }

MediaMode MediaPlayer::Mode() { return media->mode(); }
std::int32_t MediaPlayer::Position() { return media->positionMs(); }
std::int32_t MediaPlayer::Length() { return media->lengthMs(); }
bool MediaPlayer::EndedOnItsOwn() { return media->hasEnded(); }

bool MediaPlayer::TakeEnd()
{
    // The device may go on reporting the same end, so the flag lets one call per end return true
    // until Open, Play or Stop clears it.
    if (endTaken || !media->hasEnded())
        return false;
    endTaken = true;
    return true;
}

std::optional<PlaybackError> MediaPlayer::TakePlaybackError() { return media->takePlaybackError(); }
void MediaPlayer::PrepareNext(const QString &path) { media->prepareNext(path); }

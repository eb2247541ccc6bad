/*
 * Wraps a MediaDevice as a widget that stays hidden, forwarding playback calls to it and raising
 * OnEnd through dispatchTick when the device reports an end. endTaken makes TakeEnd report an end
 * once; Open, Play and Stop rearm it.
 */
#include "TMediaPlayer.h"

#include "EventDispatch.h"
#include "PlayerError.h"

TMediaPlayer::TMediaPlayer(QWidget *parent, std::unique_ptr<MediaDevice> device)
    : QWidget(parent), media(std::move(device))
{
    setFocusPolicy(Qt::NoFocus);
    hide();
    media->setEndListener([this] { dispatchTick(OnEnd, this); });
}

TMediaPlayer::~TMediaPlayer() { media->close(); }

void TMediaPlayer::Open()
{
    endTaken = false;
    try {
        media->open(FileName);
    } catch (const SoundOutputError &) {
        // Only a sound output failure turns Advance into End; other exceptions pass through with
        // Run unchanged. The rethrow leaves reporting to the caller.
        if (Run == RunOrder::Advance)
            Run = RunOrder::End;
        throw;
    }
    Run = RunOrder::None;
}

void TMediaPlayer::Play()
{
    endTaken = false;
    media->play();
}

void TMediaPlayer::Pause() { media->pause(); }
void TMediaPlayer::Stop()
{
    Run = RunOrder::None;
    endTaken = false;
    media->stop();
}

MediaMode TMediaPlayer::Mode() { return media->mode(); }
std::int32_t TMediaPlayer::Position() { return media->positionMs(); }
std::int32_t TMediaPlayer::Length() { return media->lengthMs(); }
bool TMediaPlayer::EndedOnItsOwn() { return media->hasEnded(); }

bool TMediaPlayer::TakeEnd()
{
    // A second call for the same end returns false, though EndedOnItsOwn may still be true.
    if (endTaken || !media->hasEnded())
        return false;
    endTaken = true;
    return true;
}

std::optional<PlaybackError> TMediaPlayer::TakePlaybackError() { return media->takePlaybackError(); }
void TMediaPlayer::PrepareNext(const QString &path) { media->prepareNext(path); }

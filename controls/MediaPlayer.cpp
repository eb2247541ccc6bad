#include "MediaPlayer.h"

#include "EventDispatch.h"
#include "PlayerError.h"

MediaPlayer::MediaPlayer(QWidget *parent, std::unique_ptr<MediaDevice> device)
    : QWidget(parent), media(std::move(device))
{
    setFocusPolicy(Qt::NoFocus);
    hide();
    media->setEndListener([this] { dispatchTick(OnEnd); });
}

MediaPlayer::~MediaPlayer() { media->close(); }

void MediaPlayer::Open()
{
    endTaken = false;
    try {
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

MediaMode MediaPlayer::Mode() { return media->mode(); }
std::int32_t MediaPlayer::Position() { return media->positionMs(); }
std::int32_t MediaPlayer::Length() { return media->lengthMs(); }
bool MediaPlayer::EndedOnItsOwn() { return media->hasEnded(); }

bool MediaPlayer::TakeEnd()
{
    if (endTaken || !media->hasEnded())
        return false;
    endTaken = true;
    return true;
}

std::optional<PlaybackError> MediaPlayer::TakePlaybackError() { return media->takePlaybackError(); }
void MediaPlayer::PrepareNext(const QString &path) { media->prepareNext(path); }

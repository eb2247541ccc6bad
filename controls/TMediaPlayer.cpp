#include "TMediaPlayer.h"

#include "EventDispatch.h"

TMediaPlayer::TMediaPlayer(QWidget *parent, std::unique_ptr<MediaDevice> device)
    : QWidget(parent), media(std::move(device))
{
    setFocusPolicy(Qt::NoFocus);
    hide();
    media->setEndListener([this] { dispatchTick(OnEnd, this); });
}

TMediaPlayer::~TMediaPlayer() { media->close(); }

void TMediaPlayer::Open() { media->open(FileName); }
void TMediaPlayer::Play() { media->play(); }
void TMediaPlayer::Pause() { media->pause(); }
void TMediaPlayer::Stop() { media->stop(); }
MediaMode TMediaPlayer::Mode() { return media->mode(); }
std::int32_t TMediaPlayer::Position() { return media->positionMs(); }
std::int32_t TMediaPlayer::Length() { return media->lengthMs(); }
bool TMediaPlayer::EndedOnItsOwn() { return media->hasEnded(); }
std::optional<QString> TMediaPlayer::TakePlaybackError() { return media->takePlaybackError(); }
void TMediaPlayer::PrepareNext(const QString &path) { media->prepareNext(path); }

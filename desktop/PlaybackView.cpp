#include "PlaybackView.h"

#include "MediaPlayer.h"
#include "PlayerHandlers.h"
#include "SpeedButton.h"

#include <exception>

namespace {

constexpr std::int64_t kUsPerMs = 1000;

PlaybackView::Status statusOf(MediaMode mode)
{
    switch (mode) {
    case MediaMode::Playing:
        return PlaybackView::Status::Playing;
    case MediaMode::Paused:
        return PlaybackView::Status::Paused;
    default:
        return PlaybackView::Status::Stopped;
    }
}

} // namespace

bool PlaybackView::video() const { return path.endsWith(QStringLiteral(".avi"), Qt::CaseInsensitive); }

PlaybackView readPlaybackView(PlayerHandlers &player)
{
    PlaybackView view;
    view.playEnabled = player.controls().playButton->isEnabled();
    view.pauseEnabled = player.controls().pauseButton->isEnabled();
    view.nextEnabled = player.controls().nextButton->isEnabled();
    view.backEnabled = player.controls().backButton->isEnabled();
    // Reading is no user action: a device that fails to answer shows as
    // stopped with no file, and no error box opens for it.
    try {
        const MediaMode mode = player.controls().mediaPlayer->Mode();
        view.status = statusOf(mode);
        // A device with no file open reports not ready.
        if (mode != MediaMode::NotReady) {
            view.path = player.controls().mediaPlayer->FileName;
            view.lengthUs = std::int64_t(player.controls().mediaPlayer->Length()) * kUsPerMs;
        }
    } catch (const std::exception &) {
        view.status = PlaybackView::Status::Stopped;
        view.path.clear();
        view.lengthUs = 0;
    }
    return view;
}

std::int64_t readPositionUs(PlayerHandlers &player)
{
    try {
        if (player.controls().mediaPlayer->Mode() == MediaMode::NotReady)
            return 0;
        return std::int64_t(player.controls().mediaPlayer->Position()) * kUsPerMs;
    } catch (const std::exception &) {
        return 0;
    }
}

#include "PlaybackView.h"

#include "TForm1.h"
#include "TMediaPlayer.h"
#include "TSpeedButton.h"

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

PlaybackView readPlaybackView(TForm1 &form)
{
    PlaybackView view;
    view.playEnabled = form.btnPlay->isEnabled();
    view.pauseEnabled = form.btnPause->isEnabled();
    view.nextEnabled = form.btnNext->isEnabled();
    view.backEnabled = form.btnBack->isEnabled();
    // Reading is no user action: a device that fails to answer shows as
    // stopped with no file, and no error box opens for it.
    try {
        const MediaMode mode = form.MediaPlayer1->Mode();
        view.status = statusOf(mode);
        // A device with no file open reports not ready.
        if (mode != MediaMode::NotReady) {
            view.path = form.MediaPlayer1->FileName;
            view.lengthUs = std::int64_t(form.MediaPlayer1->Length()) * kUsPerMs;
        }
    } catch (const std::exception &) {
        view.status = PlaybackView::Status::Stopped;
        view.path.clear();
        view.lengthUs = 0;
    }
    return view;
}

std::int64_t readPositionUs(TForm1 &form)
{
    try {
        if (form.MediaPlayer1->Mode() == MediaMode::NotReady)
            return 0;
        return std::int64_t(form.MediaPlayer1->Position()) * kUsPerMs;
    } catch (const std::exception &) {
        return 0;
    }
}

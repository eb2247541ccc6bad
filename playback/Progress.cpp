// The progress update, run by the timer every 100 ms and at once when the
// file ends on its own.

#include "PlayerHandlers.h"

#include "FileList.h"
#include "MediaPlayer.h"
#include "PlayedPercent.h"
#include "PlayerError.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "TransportButtons.h"

#include <QScopeGuard>

#include <optional>

void PlayerHandlers::onProgressTick()
{
    const MediaMode mode = c.mediaPlayer->Mode();
    const bool playing = mode == MediaMode::Playing;
    std::int32_t length = tickLength;
    if (playing) {
        const std::int32_t position = c.mediaPlayer->Position();
        length = c.mediaPlayer->Length();
        c.progressGauge->setProgress(playedPercent(position, length));
    }
    // Most ticks change nothing the window shows; one that reads another
    // mode or length tells it, as a handler's run does.
    if (mode != tickMode || length != tickLength) {
        tickMode = mode;
        tickLength = length;
        emit shownChanged();
    }
    if (!playing && c.mediaPlayer->TakeEnd()) {
        const ShownChange notice(*this);
        // A file that stopped part-way on an error counts as ended: its error
        // is shown once, and the next tick moves on; unless the sound output
        // failed, which would fail every file after it too. Then the file
        // did not play out, and the gauge keeps where it stood.
        const std::optional<PlaybackError> error = c.mediaPlayer->TakePlaybackError();
        if (!error || !error->soundOutput)
            c.progressGauge->setProgress(100);
        c.mediaPlayer->Run = error && error->soundOutput ? MediaPlayer::RunOrder::End
                                                         : MediaPlayer::RunOrder::Advance;
        if (error)
            throw PlayerError(error->message);
    }
    // Nothing selected counts as before the first entry; a selected entry
    // that left the folder, as its place.
    const bool entryFollows = c.fileList->IndexBeside(+1) < c.fileList->Count();
    // While the run would go on, the device learns what follows, so it can
    // start that file right after the last sample of this one.
    prepareFollowingEntry(playing && entryFollows);
    switch (c.mediaPlayer->Run) {
    case MediaPlayer::RunOrder::None:
        return;
    case MediaPlayer::RunOrder::End:
        break;
    case MediaPlayer::RunOrder::Advance:
        if (entryFollows) {
            runMoving = true;
            const auto done = qScopeGuard([this] { runMoving = false; });
            c.nextButton->OnClick();
            return;
        }
        break;
    }
    // The run ends: the gauge may keep 100, and nothing plays until the user
    // asks.
    const ShownChange notice(*this);
    c.mediaPlayer->Run = MediaPlayer::RunOrder::None;
    showStopped(c);
    runMoving = true;
    const auto done = qScopeGuard([this] { runMoving = false; });
    tell(QStringLiteral("Stopped"));
}

void PlayerHandlers::prepareFollowingEntry(bool runGoesOn)
{
    c.mediaPlayer->PrepareNext(runGoesOn ? c.fileList->FileNameAt(c.fileList->IndexBeside(+1)) : QString());
}

// The progress update, run by the timer every 100 ms and at once when the
// file ends on its own.

#include "TForm1.h"

#include "PlayedPercent.h"
#include "PlayerError.h"
#include "TFileListBox.h"
#include "TGauge.h"
#include "TMediaPlayer.h"
#include "TSpeedButton.h"
#include "TransportButtons.h"

void TForm1::Timer1Timer(QObject *Sender)
{
    const bool playing = MediaPlayer1->Mode() == MediaMode::Playing;
    if (playing) {
        const std::int32_t position = MediaPlayer1->Position();
        Gauge1->setProgress(playedPercent(position, MediaPlayer1->Length()));
    } else if (MediaPlayer1->TakeEnd()) {
        Gauge1->setProgress(100);
        // A file that stopped part-way on an error counts as ended: its error
        // is shown once, and the next tick moves on; unless the sound output
        // failed, which would fail every file after it too.
        const std::optional<PlaybackError> error = MediaPlayer1->TakePlaybackError();
        MediaPlayer1->Run = error && error->soundOutput ? TMediaPlayer::RunOrder::End
                                                        : TMediaPlayer::RunOrder::Advance;
        if (error)
            throw PlayerError(error->message);
    }
    // Nothing selected (-1) counts as before the first entry.
    const bool entryFollows = FileListBox1->ItemIndex() < FileListBox1->Count() - 1;
    // While the run would go on, the device learns what follows, so it can
    // start that file right after the last sample of this one.
    prepareFollowingEntry(playing && entryFollows);
    switch (MediaPlayer1->Run) {
    case TMediaPlayer::RunOrder::None:
        return;
    case TMediaPlayer::RunOrder::End:
        break;
    case TMediaPlayer::RunOrder::Advance:
        if (entryFollows) {
            btnNext->OnClick(Sender);
            return;
        }
        break;
    }
    // The run ends: the gauge may keep 100, and nothing plays until the user
    // asks.
    MediaPlayer1->Run = TMediaPlayer::RunOrder::None;
    showStopped(*this);
}

void TForm1::prepareFollowingEntry(bool runGoesOn)
{
    MediaPlayer1->PrepareNext(runGoesOn ? FileListBox1->FileNameAt(FileListBox1->ItemIndex() + 1) : QString());
}

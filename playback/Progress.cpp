// The progress update, run by the timer every 100 ms and at once when the
// file ends on its own.

#include "TForm1.h"

#include "PlayedPercent.h"
#include "PlayerError.h"
#include "TFileListBox.h"
#include "TGauge.h"
#include "TMediaPlayer.h"
#include "TSpeedButton.h"

void TForm1::Timer1Timer(QObject *Sender)
{
    const bool playing = MediaPlayer1->Mode() == MediaMode::Playing;
    if (playing) {
        const std::int32_t position = MediaPlayer1->Position();
        Gauge1->setProgress(playedPercent(position, MediaPlayer1->Length()));
    } else if (MediaPlayer1->EndedOnItsOwn()) {
        Gauge1->setProgress(100);
        // A file that stopped part-way on an error counts as ended: its error
        // is shown once, and the next tick moves on.
        if (const auto error = MediaPlayer1->TakePlaybackError())
            throw PlayerError(*error);
    }
    // Moving past the last entry would replay the last file for ever, so the
    // run ends there. Nothing selected (-1) counts as before the first entry.
    const bool entryFollows = FileListBox1->ItemIndex() < FileListBox1->Count() - 1;
    // While the run would go on, the device learns what follows, so it can
    // start that file right after the last sample of this one.
    prepareFollowingEntry(playing && entryFollows);
    if (Gauge1->Progress() == 100 && entryFollows)
        btnNext->OnClick(Sender);
}

void TForm1::prepareFollowingEntry(bool runGoesOn)
{
    MediaPlayer1->PrepareNext(runGoesOn ? FileListBox1->FileNameAt(FileListBox1->ItemIndex() + 1) : QString());
}

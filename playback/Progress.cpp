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
    if (MediaPlayer1->Mode() == MediaMode::Playing) {
        const std::int32_t position = MediaPlayer1->Position();
        Gauge1->setProgress(playedPercent(position, MediaPlayer1->Length()));
    } else if (MediaPlayer1->TakeEnd()) {
        Gauge1->setProgress(100);
        MediaPlayer1->AdvanceDue = true;
        // A file that stopped part-way on an error counts as ended: its error
        // is shown once, and the next tick moves on.
        if (const auto error = MediaPlayer1->TakePlaybackError())
            throw PlayerError(*error);
    }
    if (!MediaPlayer1->AdvanceDue)
        return;
    // Nothing selected (-1) counts as before the first entry. After the last
    // entry the run ends: the gauge may keep 100, and nothing plays until the
    // user asks.
    if (FileListBox1->ItemIndex() < FileListBox1->Count() - 1) {
        btnNext->OnClick(Sender);
    } else {
        MediaPlayer1->AdvanceDue = false;
        showStopped(*this);
    }
}

// Back and Next: move the list's selection one entry and play it.

#include "TForm1.h"

#include "TFileListBox.h"
#include "TMediaPlayer.h"
#include "TSpeedButton.h"

namespace {

void step(TForm1 &form, int delta, QObject *sender)
{
    TFileListBox &list = *form.FileListBox1;
    list.setItemIndex(list.ItemIndex() + delta);
    // The Play action resumes a paused file; here the newly selected entry
    // must play instead, so the paused one is stopped first.
    if (form.MediaPlayer1->Mode() == MediaMode::Paused)
        form.MediaPlayer1->Stop();
    form.btnPlay->OnClick(sender);
}

} // namespace

void TForm1::btnNextClick(QObject *Sender) { step(*this, +1, Sender); }

void TForm1::btnBackClick(QObject *Sender) { step(*this, -1, Sender); }

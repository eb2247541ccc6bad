// Back and Next: move the list's selection one entry and play it.

#include "PlayerHandlers.h"

#include "FileList.h"
#include "MediaPlayer.h"
#include "SpeedButton.h"

#include <QScopeGuard>

void PlayerHandlers::step(int delta)
{
    const ShownChange notice(*this);
    FileList &list = *c.fileList;
    const int before = list.ItemIndex();
    // From the selected entry, or from the place of one that left the folder.
    list.setItemIndex(list.IndexBeside(delta));
    rowMoved = list.ItemIndex() != before;
    const auto done = qScopeGuard([this] { rowMoved = false; });
    // The Play action resumes a paused file; here the newly selected entry
    // must play instead, so the paused one is stopped first.
    if (c.mediaPlayer->Mode() == MediaMode::Paused)
        c.mediaPlayer->Stop();
    c.playButton->OnClick();
}

void PlayerHandlers::onNextClicked() { step(+1); }

void PlayerHandlers::onBackClicked() { step(-1); }

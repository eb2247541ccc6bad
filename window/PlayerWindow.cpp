#include "PlayerWindow.h"

#include "ErrorBox.h"
#include "EventDispatch.h"
#include "FileList.h"
#include "FilterBox.h"
#include "FolderBox.h"
#include "MediaPlayer.h"
#include "PlayerHandlers.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "StatusLine.h"
#include "TickTimer.h"
#include "TransportShortcuts.h"
#include "WindowKeys.h"

PlayerWindow::PlayerWindow(std::unique_ptr<MediaDevice> device)
{
    // Every error box belongs to this window, whichever window has the focus.
    ErrorBox::setMainWindow(this);
    loadStoredLayout(std::move(device));
    logic = std::make_unique<PlayerHandlers>(built);
    wireEvents();
    addTransportShortcuts(built);
    addSeekShortcuts(built, [h = logic.get()](std::int64_t deltaMs) { h->seekBy(deltaMs); });
    addWindowKeys(built);
    // Links between controls are resolved only once every control exists, so
    // loading the filter box's entries leaves the list's mask as stored.
    built.filterBox->setFileList(built.fileList);
    built.fileList->setFocusTakingClickIgnoredFrom(built.folderBox);
    // The list starts with the pattern of the entry the filter box shows, so
    // under "All sound " a folder's MIDI and AVI files are listed at once.
    built.fileList->setMask(built.filterBox->Mask());
    dispatchEvent([this] { logic->onWindowCreated(); });
}

PlayerWindow::~PlayerWindow()
{
    // The controls go before the handlers their events run, so no event of
    // a control being destroyed (the device closing its file) reaches them.
    built = PlayerControls{};
    while (!children().isEmpty())
        delete children().constFirst();
}

void PlayerWindow::wireEvents()
{
    PlayerHandlers *h = logic.get();
    built.playButton->OnClick = [h] { h->onPlayClicked(); };
    built.pauseButton->OnClick = [h] { h->onPauseClicked(); };
    built.stopButton->OnClick = [h] { h->onStopClicked(); };
    built.fileList->OnChange = [h] { h->onSelectionChanged(); };
    built.nextButton->OnClick = [h] { h->onNextClicked(); };
    built.backButton->OnClick = [h] { h->onBackClicked(); };
    built.progressTimer->OnTimer = [h] { h->onProgressTick(); };
    built.folderBox->OnAfterExit = [h] { h->applyFolderBox(); };
    // The end of a file runs the progress update at once, as a tick would, so
    // the next file does not wait for the timer.
    built.mediaPlayer->OnEnd = [h] { h->onProgressTick(); };
    built.mediaPlayer->OnOpenFailed = [h] { h->onOpenFailed(); };
    built.progressGauge->OnSeek = [h] { h->onGaugeSeek(); };
    built.statusLine->setStateText([h] { return h->stateText(); });
    // Queued: raised as each handler returns.
    StatusLine *status = built.statusLine;
    QObject::connect(h, &PlayerHandlers::shownChanged, status, &StatusLine::stateMayHaveChanged,
                     Qt::QueuedConnection);
}

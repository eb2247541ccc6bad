// The transport actions: what happens when the window has been created, when
// the list's selection changes, and when Play, Pause or Stop is clicked.

#include "PlayerHandlers.h"

#include "FileList.h"
#include "MediaPlayer.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "TransportButtons.h"

PlayerHandlers::PlayerHandlers(const PlayerControls &controls) : c(controls), folderAction(controls) {}

void PlayerHandlers::onWindowCreated()
{
    const ShownChange notice(*this);
    // Where the list stands is read with it when the window first shows.
    describeList();
    if (c.fileList->FileName().isEmpty())
        return;
    c.playButton->setEnabled(true);
    c.backButton->setEnabled(true);
    c.nextButton->setEnabled(true);
}

void PlayerHandlers::onPlayClicked()
{
    const ShownChange notice(*this);
    const QString listed = c.fileList->FileName();
    if (!listed.isEmpty())
        c.mediaPlayer->FileName = listed;
    if (c.mediaPlayer->Mode() == MediaMode::Paused) {
        // Resumes where it stopped; a name stored above waits for the next open.
        c.mediaPlayer->Pause();
    } else {
        openAndPlay();
        tellPlaying();
        return;
    }
    showPlaying(c);
    tellPlaying();
}

void PlayerHandlers::onSelectionChanged()
{
    const ShownChange notice(*this);
    const QString listed = c.fileList->FileName();
    if (listed.isEmpty()) {
        // The list was just reloaded, or nothing is selected: the run would
        // go on with the first entry.
        prepareFollowingEntry(c.mediaPlayer->Mode() == MediaMode::Playing && c.fileList->Count() > 0);
        tellListing();
        return;
    }
    c.mediaPlayer->FileName = listed;
    openAndPlay();
    // The user's move in the list is told by the row that takes the focus;
    // a file selected otherwise (a typed path, an assistive program) by name.
    if (!c.fileList->hasFocus())
        tellPlaying();
}

// The device opens the file on a thread of its own; the buttons show it
// playing at once, and go back to what they showed should it fail to open,
// so a file that cannot be opened changes nothing but its box.
void PlayerHandlers::openAndPlay()
{
    const TransportFlags before = readTransportFlags(c);
    c.mediaPlayer->Open();
    flagsBeforeOpen = before;
    c.mediaPlayer->Play();
    showPlaying(c);
}

void PlayerHandlers::onOpenFailed()
{
    const ShownChange notice(*this);
    showTransportFlags(c, flagsBeforeOpen);
}

void PlayerHandlers::onPauseClicked()
{
    const ShownChange notice(*this);
    const MediaMode mode = c.mediaPlayer->Mode();
    if (mode == MediaMode::Playing) {
        c.pauseButton->setEnabled(false);
        c.playButton->setEnabled(true);
    } else if (mode == MediaMode::Paused) {
        c.playButton->setEnabled(true);
    }
    c.mediaPlayer->Pause();
    if (mode == MediaMode::Playing)
        tell(QStringLiteral("Paused"));
    else if (mode == MediaMode::Paused)
        tellPlaying();
}

void PlayerHandlers::onStopClicked()
{
    const ShownChange notice(*this);
    c.progressGauge->setProgress(0);
    if (!c.mediaPlayer->FileName.isEmpty())
        c.mediaPlayer->Stop();
    showStopped(c);
    tell(QStringLiteral("Stopped"));
}

void PlayerHandlers::applyFolderBox()
{
    const ShownChange notice(*this);
    folderAction.apply();
}

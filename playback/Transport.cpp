// The transport actions: what happens when the window has been created, when
// the list's selection changes, and when Play, Pause or Stop is clicked.

#include "TForm1.h"

#include "TFileListBox.h"
#include "TGauge.h"
#include "TMediaPlayer.h"
#include "TSpeedButton.h"
#include "TransportButtons.h"

void TForm1::FormCreate(QObject *)
{
    if (FileListBox1->FileName().isEmpty())
        return;
    btnPlay->setEnabled(true);
    btnBack->setEnabled(true);
    btnNext->setEnabled(true);
}

void TForm1::btnPlayClick(QObject *)
{
    const QString listed = FileListBox1->FileName();
    if (!listed.isEmpty())
        MediaPlayer1->FileName = listed;
    if (MediaPlayer1->Mode() == MediaMode::Paused) {
        // Resumes where it stopped; a name stored above waits for the next open.
        MediaPlayer1->Pause();
    } else {
        MediaPlayer1->Open();
        MediaPlayer1->Play();
    }
    showPlaying(*this);
}

void TForm1::FileListBox1Change(QObject *)
{
    const QString listed = FileListBox1->FileName();
    if (listed.isEmpty()) {
        // The list was just reloaded, or nothing is selected: the run would
        // go on with the first entry.
        prepareFollowingEntry(MediaPlayer1->Mode() == MediaMode::Playing && FileListBox1->Count() > 0);
        return;
    }
    MediaPlayer1->FileName = listed;
    MediaPlayer1->Open();
    MediaPlayer1->Play();
    showPlaying(*this);
}

void TForm1::btnPauseClick(QObject *)
{
    const MediaMode mode = MediaPlayer1->Mode();
    if (mode == MediaMode::Playing) {
        btnPause->setEnabled(false);
        btnPlay->setEnabled(true);
    } else if (mode == MediaMode::Paused) {
        btnPlay->setEnabled(true);
    }
    MediaPlayer1->Pause();
}

void TForm1::btnStopClick(QObject *)
{
    Gauge1->setProgress(0);
    if (!MediaPlayer1->FileName.isEmpty())
        MediaPlayer1->Stop();
    showStopped(*this);
}

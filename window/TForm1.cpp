#include "TForm1.h"

#include "EventDispatch.h"
#include "TFileListBox.h"
#include "TFilterComboBox.h"
#include "TLMDBrowseEdit.h"
#include "TMediaPlayer.h"
#include "TSpeedButton.h"
#include "TTimer.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(std::unique_ptr<MediaDevice> device)
{
    loadStoredLayout(std::move(device));
    wireEvents();
    // Links between controls are resolved only once every control exists, so
    // loading the filter box's entries leaves the list's mask as stored.
    FilterComboBox1->setFileList(FileListBox1);
    FileListBox1->setFocusTakingClickIgnoredFrom(LMDBrowseEdit1);
    // The list starts with the pattern of the entry the filter box shows, so
    // under "All sound " a folder's MIDI and AVI files are listed at once.
    FileListBox1->setMask(FilterComboBox1->Mask());
    dispatchEvent([this](QObject *sender) { FormCreate(sender); }, this);
}

TForm1::~TForm1() = default;

void TForm1::wireEvents()
{
    btnPlay->OnClick = [this](QObject *sender) { btnPlayClick(sender); };
    btnPause->OnClick = [this](QObject *sender) { btnPauseClick(sender); };
    btnStop->OnClick = [this](QObject *sender) { btnStopClick(sender); };
    FileListBox1->OnChange = [this](QObject *sender) { FileListBox1Change(sender); };
    btnNext->OnClick = [this](QObject *sender) { btnNextClick(sender); };
    btnBack->OnClick = [this](QObject *sender) { btnBackClick(sender); };
    Timer1->OnTimer = [this](QObject *sender) { Timer1Timer(sender); };
    LMDBrowseEdit1->OnAfterExit = [this](QObject *sender) { LMDBrowseEdit1AfterExit(sender); };
    // The end of a file runs the progress update at once, as a tick would, so
    // the next file does not wait for the timer.
    MediaPlayer1->OnEnd = [this](QObject *) { Timer1Timer(Timer1); };
}

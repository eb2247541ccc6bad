#pragma once

#include "MediaDevice.h"

#include <QWidget>

#include <memory>

class TFileListBox;
class TFilterComboBox;
class TGauge;
class TLMDBrowseEdit;
class TMediaPlayer;
class TPanel;
class TSpeedButton;
class TTimer;

// The player's only window. Its controls are built from the stored layout;
// all the player's logic lives in the handlers below, which keep no state of
// their own: they read and change the controls.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(std::unique_ptr<MediaDevice> device);
    ~TForm1() override;

    TPanel *Panel1;
    TSpeedButton *btnPause;
    TSpeedButton *btnPlay;
    TSpeedButton *btnStop;
    TFileListBox *FileListBox1;
    TSpeedButton *btnBack;
    TSpeedButton *btnNext;
    TMediaPlayer *MediaPlayer1;
    TFilterComboBox *FilterComboBox1;
    TLMDBrowseEdit *LMDBrowseEdit1;
    TGauge *Gauge1;
    TTimer *Timer1;

    void FormCreate(QObject *Sender);
    void btnPlayClick(QObject *Sender);
    void FileListBox1Change(QObject *Sender);
    void btnPauseClick(QObject *Sender);
    void btnStopClick(QObject *Sender);
    void btnNextClick(QObject *Sender);
    void Timer1Timer(QObject *Sender);
    void btnBackClick(QObject *Sender);
    void LMDBrowseEdit1AfterExit(QObject *Sender);

private:
    // Tells the device the entry after the selected one, or nothing.
    void prepareFollowingEntry(bool runGoesOn);
    void loadStoredLayout(std::unique_ptr<MediaDevice> device);
    void wireEvents();
};

// The one window of the running program.
extern TForm1 *Form1;

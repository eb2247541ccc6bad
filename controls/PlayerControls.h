#pragma once

class FileList;
class FilterBox;
class FolderBox;
class MediaPlayer;
class Panel;
class ProgressGauge;
class QWidget;
class SpeedButton;
class StatusLine;
class TickTimer;

// The window's controls, as the handlers and the desktop's side reach them.
// The window builds them and owns them; this only points at them.
struct PlayerControls {
    QWidget *window = nullptr;  // the window they sit in
    Panel *buttonPanel = nullptr;
    SpeedButton *pauseButton = nullptr;
    SpeedButton *playButton = nullptr;
    SpeedButton *stopButton = nullptr;
    SpeedButton *backButton = nullptr;
    SpeedButton *nextButton = nullptr;
    FileList *fileList = nullptr;
    MediaPlayer *mediaPlayer = nullptr;
    FilterBox *filterBox = nullptr;
    FolderBox *folderBox = nullptr;
    ProgressGauge *progressGauge = nullptr;
    TickTimer *progressTimer = nullptr;
    StatusLine *statusLine = nullptr;  // what a screen reader is told
};

#pragma once

#include "ControlEvent.h"
#include "MediaDevice.h"
#include "PictureWindow.h"

#include <QString>
#include <QWidget>

#include <memory>

// The media device control. It is never shown: a video plays in a picture
// window of the player's own, which the control owns. Assigning FileName only stores the path; Open
// opens it. Destroying the control closes the open file.
class MediaPlayer : public QWidget {
    Q_OBJECT
public:
    MediaPlayer(QWidget *parent, std::unique_ptr<MediaDevice> device);
    ~MediaPlayer() override;

    QString FileName;

    void Open();
    void Play();
    void Pause();
    void Stop();
    // Moves the open file to positionMs (at or past its length: its end).
    void Seek(std::int32_t positionMs);
    MediaMode Mode();
    std::int32_t Position();
    std::int32_t Length();
    // The file played to its end on its own (or stopped part-way on an error).
    bool EndedOnItsOwn();
    // The same end, true only at the first call after it; Open, Play and Stop
    // make the next end count.
    bool TakeEnd();
    std::optional<PlaybackError> TakePlaybackError();
    // The file the unattended run would play next (empty: none), so the
    // device can start it with no gap after the open one.
    void PrepareNext(const QString &path);

    // Raised on the GUI thread soon after the open file ends on its own
    // (or stops part-way on an error). Like a timer tick, it does nothing
    // while an error box is open.
    ControlEvent OnEnd;
    // Raised on the GUI thread when the file asked for last did not open
    // after all, before its box shows: whatever the window showed for it is
    // put back.
    ControlEvent OnOpenFailed;

    // What the run does at the progress update's next tick. Only this order
    // advances; the gauge's 100 does not.
    enum class RunOrder {
        None,
        // A file's end asked for the next entry. Kept while the entries after
        // it fail to open (each shows its box and the run goes on); dropped
        // once a file opens and on Stop.
        Advance,
        // The sound output failed on the way, which every file would share:
        // the run ends after that one box.
        End,
    };
    RunOrder Run = RunOrder::None;

    // Where a video's picture shows (for tests).
    PictureWindow &pictureWindow() { return *picture; }

private:
    void onDeviceFailure(const PlaybackError &error);

    // Goes after the device, whose frames it shows.
    std::unique_ptr<PictureWindow> picture;
    std::unique_ptr<MediaDevice> media;
    bool endTaken = false;
    // The run's order when the open now under way was asked for.
    RunOrder runAtOpen = RunOrder::None;
};

#pragma once

#include "MediaDevice.h"
#include "TNotifyEvent.h"

#include <QString>
#include <QWidget>

#include <memory>

// The media device control. It is never shown: a video plays in a window of
// the media framework's own. Assigning FileName only stores the path; Open
// opens it. Destroying the control closes the open file.
class TMediaPlayer : public QWidget {
    Q_OBJECT
public:
    TMediaPlayer(QWidget *parent, std::unique_ptr<MediaDevice> device);
    ~TMediaPlayer() override;

    QString FileName;

    void Open();
    void Play();
    void Pause();
    void Stop();
    MediaMode Mode();
    std::int32_t Position();
    std::int32_t Length();
    // The file played to its end on its own (or stopped part-way on an error).
    bool EndedOnItsOwn();
    std::optional<QString> TakePlaybackError();
    // The file the unattended run would play next (empty: none), so the
    // device can start it with no gap after the open one.
    void PrepareNext(const QString &path);

    // Raised on the GUI thread soon after the open file ends on its own
    // (or stops part-way on an error). Like a timer tick, it does nothing
    // while an error box is open.
    TNotifyEvent OnEnd;

private:
    std::unique_ptr<MediaDevice> media;
};

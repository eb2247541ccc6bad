#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Where a media device sends a video's picture: a window of the player's
// own. The device calls show and withdraw from its streaming threads, so
// they only hand over and return; the window shows what it was handed on its
// own thread.
class VideoOutput {
public:
    // What the window asks of the device; called on the GUI thread.
    struct Requests {
        // The user closed the window: a video playing ends, quietly (one
        // paused or stopped stays as it is).
        std::function<void()> closed;
        // Frames from now on should be this size, in device pixels (the
        // picture's area, the video's aspect kept); empty: the video's own.
        std::function<void(QSize pixels)> resize;
    };

    virtual ~VideoOutput() = default;

    // Set once by the device, before its first frame.
    virtual void connectDevice(Requests requests) = 0;
    // A frame of the file called title, in square pixels; displaySize is the
    // video's own size as it is meant to be seen.
    virtual void showFrame(const QString &title, const QImage &frame, QSize displaySize) = 0;
    // The file with the picture closed or failed: its picture is gone.
    virtual void withdraw() = 0;
};

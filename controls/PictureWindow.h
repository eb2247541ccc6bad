#pragma once

#include "VideoOutput.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <optional>

// The window a video's picture plays in: a top-level window of the
// player's own, titled with the file's name, with the player's app id and
// icon, framed by the desktop like the main window. It shows once the first
// frame of a file arrives, at the video's own size, and keeps the video's
// aspect in whatever size the user gives it (black bars fill the rest).
// Frames come drawn at the screen's scale: the window asks the device for
// its picture area's size in device pixels. After Stop and at the run's
// end it keeps the last frame under the file's name; it goes when its file
// closes (another file opens, or the video fails). Closing it ends a
// playing video.
class PictureWindow : public QWidget, public VideoOutput {
    Q_OBJECT
public:
    // beside: the window it first opens next to (where the desktop lets it).
    explicit PictureWindow(QWidget *beside);

    void connectDevice(Requests requests) override;
    void showFrame(const QString &title, const QImage &frame, QSize displaySize) override;
    void withdraw() override;

    // The frame shown now (for tests).
    QImage currentFrame() const { return frame; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The GUI thread's side of showFrame and withdraw.
    void takeHandedOver();
    void present(const QString &title, const QImage &image, QSize displaySize);
    // The picture's area within the window, the video's aspect kept.
    QRect pictureArea() const;
    void askForFrameSize();

    QPointer<QWidget> beside;
    Requests requests;
    // Handed over by the streaming thread, taken on the GUI thread: only the
    // newest frame waits, so frames never pile up behind a busy window.
    struct HandedOver {
        std::optional<QImage> frame;
        QString title;
        QSize displaySize;
        bool withdrawn = false;
        bool posted = false;
    };
    std::mutex mutex;
    HandedOver handedOver;

    QImage frame;
    QSize displaySize;
    QSize askedSize;
    bool placed = false;
};

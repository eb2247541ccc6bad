#include "PictureWindow.h"

#include <QCloseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

// Between the main window's frame and the picture's, where the desktop
// lets the player place its windows.
constexpr int kGapToMainWindow = 8;

QSize scaled(QSize size, qreal ratio)
{
    return QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
}

} // namespace

PictureWindow::PictureWindow(QWidget *beside) : QWidget(nullptr, Qt::Window), beside(beside)
{
    // The picture covers what it paints; the rest is painted black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The player ends with its main window, whatever plays here.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
}

// The device connects from its engine's thread; what the window asks of it
// is kept and used on the window's thread only.
void PictureWindow::connectDevice(Requests r)
{
    QMetaObject::invokeMethod(this, [this, r] { requests = r; });
}

void PictureWindow::showFrame(const QString &title, const QImage &image, QSize size)
{
    std::lock_guard lock(mutex);
    handedOver.frame = image;
    handedOver.title = title;
    handedOver.displaySize = size;
    if (!std::exchange(handedOver.posted, true))
        QMetaObject::invokeMethod(this, &PictureWindow::takeHandedOver, Qt::QueuedConnection);
}

void PictureWindow::withdraw()
{
    std::lock_guard lock(mutex);
    handedOver.frame.reset();
    handedOver.withdrawn = true;
    if (!std::exchange(handedOver.posted, true))
        QMetaObject::invokeMethod(this, &PictureWindow::takeHandedOver, Qt::QueuedConnection);
}

void PictureWindow::takeHandedOver()
{
    HandedOver taken;
    {
        std::lock_guard lock(mutex);
        taken = std::exchange(handedOver, HandedOver{});
    }
    // A withdrawal came before any frame still waiting: that frame belongs
    // to the file opened after it.
    if (taken.withdrawn) {
        hide();
        frame = {};
        askedSize = {};
    }
    if (taken.frame)
        present(taken.title, *taken.frame, taken.displaySize);
}

void PictureWindow::present(const QString &title, const QImage &image, QSize size)
{
    // Another video in the place of the one shown (the next file, opened
    // ahead) opens at its own size, as it would in a window of its own.
    const bool anotherVideo = !isHidden() && size != displaySize;
    frame = image;
    displaySize = size;
    setWindowTitle(title);
    if (anotherVideo)
        resize(size);
    if (isHidden()) {
        resize(size);
        if (!placed && beside) {
            // Beside the main window, so neither hides the other.
            move(beside->frameGeometry().topRight() + QPoint(kGapToMainWindow, 0));
            placed = true;
        }
        QWidget::show();
    }
    askForFrameSize();
    update();
}

QRect PictureWindow::pictureArea() const
{
    if (displaySize.isEmpty())
        return rect();
    const QSize fitted = displaySize.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

// Frames at the picture area's size in device pixels are drawn as they
// come; at the video's own size on a screen at 100 % nothing is scaled.
void PictureWindow::askForFrameSize()
{
    if (!requests.resize || displaySize.isEmpty())
        return;
    QSize wanted = scaled(pictureArea().size(), devicePixelRatioF());
    if (wanted == displaySize)
        wanted = {};
    if (wanted != askedSize) {
        askedSize = wanted;
        requests.resize(wanted);
    }
}

void PictureWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = pictureArea();
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Black bars where the window's shape is not the video's.
    const QRegion bars = QRegion(rect()).subtracted(area);
    for (const QRect &bar : bars)
        painter.fillRect(bar, Qt::black);
    const qreal ratio = devicePixelRatioF();
    if (frame.size() == scaled(area.size(), ratio)) {
        // Pixel for pixel, in device pixels (a frame's own ratio could only
        // be set on a copy).
        painter.scale(1 / ratio, 1 / ratio);
        painter.drawImage(QPointF(area.topLeft()) * ratio, frame);
    } else {
        // Until the frames of the asked size arrive.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, frame);
    }
}

void PictureWindow::resizeEvent(QResizeEvent *)
{
    askForFrameSize();
}

// The user closed the window: a playing video ends, quietly, and the run goes
// on; a paused or stopped one keeps its place, and Play shows it again.
void PictureWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    frame = {};
    askedSize = {};
    if (requests.closed)
        requests.closed();
}

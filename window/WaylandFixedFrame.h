#pragma once

#include <QObject>

class QWidget;

// Where Qt draws a window's frame itself on Wayland (the compositor offers
// none, as GNOME's and weston's do not), Qt 6.4 declares a fixed window's
// least and largest size without the frame, while the window geometry it
// declares takes the frame in: the compositor sees a window larger than it
// may ever be. Each time the window is shown, this declares the framed size
// as both, so the compositor sees the window fixed at the size it is drawn.
// Elsewhere (X11, a compositor that draws the frame) it does nothing.
class WaylandFixedFrame : public QObject {
public:
    // Watches window, which owns it.
    explicit WaylandFixedFrame(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void declareFramedSize();

    QWidget *window;
    // Shown, not yet painted: Qt has just declared its own sizes, and the
    // first paint's commit applies what is declared during it.
    bool pending = false;
};

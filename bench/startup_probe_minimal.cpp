// The floor for start-up: a Qt Widgets program that shows one empty window.

#include "startup_probe.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

class EmptyWindow : public QWidget {
protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        // The flag lets only the first paint report; later repaints would otherwise print again
        // and start another idle countdown.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // A zero timer fires once control is back in the event loop, so the time is taken
            // after this paint event has been handled.
            QTimer::singleShot(0, this, [] {
                startup_probe::reportFirstPaint();
                startup_probe::reportIdleMemoryThenQuit();
            });
        }
        return handled;
    }

private:
    bool painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    EmptyWindow window;
    window.resize(208, 209);
    window.show();
    return QApplication::exec();
}

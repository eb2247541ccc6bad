#pragma once

#include "PlaybackView.h"

#include <QObject>
#include <QTimer>

class TForm1;

// Reads the window's playback as often as the window's own timer ticks and
// tells when what it shows has changed: the device changes mode at the end
// of a file with no event of its own.
class PlaybackWatch : public QObject {
    Q_OBJECT
public:
    explicit PlaybackWatch(TForm1 &form, QObject *parent = nullptr);

    TForm1 &form() const { return window; }
    const PlaybackView &view() const { return shown; }
    // Reads the window now; signals changed if what it shows has changed.
    void refresh();

signals:
    void changed(const PlaybackView &before, const PlaybackView &after);

private:
    TForm1 &window;
    PlaybackView shown;
    QTimer timer;
};

#pragma once

#include "PlaybackView.h"

#include <QObject>

class PlayerHandlers;

// Tells when what the window shows of its playback has changed. It reads the
// window only when the handlers say it may have: after each handler's run,
// and at a tick that saw the device change its mode or learn the length.
class PlaybackWatch : public QObject {
    Q_OBJECT
public:
    explicit PlaybackWatch(PlayerHandlers &player, QObject *parent = nullptr);

    PlayerHandlers &player() const { return handlers; }
    const PlaybackView &view() const { return shown; }
    // Reads the window now; signals changed if what it shows has changed.
    void refresh();

signals:
    void changed(const PlaybackView &before, const PlaybackView &after);

private:
    PlayerHandlers &handlers;
    PlaybackView shown;
};

#include "PlaybackWatch.h"

#include "PlayerHandlers.h"

PlaybackWatch::PlaybackWatch(PlayerHandlers &player, QObject *parent)
    : QObject(parent), handlers(player), shown(readPlaybackView(player))
{
    // Queued: the handler that raised it has returned (or shown its error)
    // by the time the window is read, and several in a row read it once each.
    connect(&handlers, &PlayerHandlers::shownChanged, this, &PlaybackWatch::refresh, Qt::QueuedConnection);
}

void PlaybackWatch::refresh()
{
    PlaybackView now = readPlaybackView(handlers);
    if (now == shown)
        return;
    const PlaybackView before = std::exchange(shown, std::move(now));
    emit changed(before, shown);
}

#include "PlaybackWatch.h"

#include "TForm1.h"

namespace {

constexpr int kReadIntervalMs = 100;

} // namespace

PlaybackWatch::PlaybackWatch(TForm1 &form, QObject *parent)
    : QObject(parent), window(form), shown(readPlaybackView(form))
{
    timer.setInterval(kReadIntervalMs);
    // Waking with the window's own timer costs no wake-up of its own.
    timer.setTimerType(Qt::CoarseTimer);
    connect(&timer, &QTimer::timeout, this, &PlaybackWatch::refresh);
    timer.start();
}

void PlaybackWatch::refresh()
{
    PlaybackView now = readPlaybackView(window);
    if (now == shown)
        return;
    const PlaybackView before = std::exchange(shown, std::move(now));
    emit changed(before, shown);
}

// Moving within the open file: to a place, by a few seconds, or to the point
// of the gauge the user clicked.

#include "PlayerHandlers.h"

#include "MediaPlayer.h"
#include "PlayedPercent.h"
#include "ProgressGauge.h"

#include <algorithm>
#include <cmath>

void PlayerHandlers::seekTo(std::int64_t positionMs)
{
    MediaPlayer &player = *c.mediaPlayer;
    if (player.Mode() == MediaMode::NotReady)
        return;
    const std::int32_t length = player.Length();
    const std::int32_t target = std::int32_t(std::clamp<std::int64_t>(positionMs, 0, INT32_MAX));
    player.Seek(target);
    // Past the end is the end, which the next tick shows as it shows any.
    if (length <= 0 || target < length)
        c.progressGauge->setProgress(playedPercent(target, length));
    emit seeked(std::min<std::int64_t>(target, std::max(length, 0)));
}

void PlayerHandlers::seekBy(std::int64_t deltaMs)
{
    if (c.mediaPlayer->Mode() == MediaMode::NotReady)
        return;
    seekTo(std::max<std::int64_t>(std::int64_t(c.mediaPlayer->Position()) + deltaMs, 0));
}

void PlayerHandlers::onGaugeSeek()
{
    if (c.mediaPlayer->Mode() == MediaMode::NotReady)
        return;
    const std::int32_t length = c.mediaPlayer->Length();
    if (length <= 0)
        return;
    seekTo(std::llround(c.progressGauge->PointAsked() * length));
}

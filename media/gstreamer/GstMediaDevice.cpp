#include "GstMediaDevice.h"

#include "EngineCore.h"
#include "EngineLog.h"
#include "EngineSlot.h"
#include "EngineThread.h"
#include "PictureSwitch.h"
#include "PlayerError.h"

#include <algorithm>
#include <string_view>

GstMediaDevice::GstMediaDevice(MediaSinks s) : sinks(std::move(s))
{
    engine = makeEngine(true);
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &windowSide, [this] { onWatchdog(); });
}

GstMediaDevice::~GstMediaDevice()
{
    windUp(*engine);
    if (ahead)
        windUp(*ahead);
    // Engines known to be stuck are not waited for at all.
    for (auto &left : stuck) {
        left->core->windowGone();
        if (!left->thread->idle())
            left->thread->abandon();
    }
    // Each thread's end waits for it only so long; a stuck one is left.
    engine.reset();
    ahead.reset();
    retired.clear();
    stuck.clear();
}

void GstMediaDevice::warmUp()
{
    engine->thread->post([core = engine->core] {
        if (!core->pipeline.built())
            core->pipeline.build();
    });
}

void GstMediaDevice::command(const char *name, std::function<void(EngineCore &)> task)
{
    const std::uint64_t number = ++sent;
    qCDebug(engineLog) << "command" << number << name;
    const bool isPlay = std::string_view(name) == "play";
    const bool isSeek = std::string_view(name) == "seek";
    if (std::string_view(name) == "stop")
        engine->core->latestStop = number;
    engine->thread->post([this, core = engine->core, number, name, isPlay, isSeek, task = std::move(task)] {
        // After an open that failed nothing is open: the failure was told.
        // A command given before a later open belongs to the file before,
        // and a play before a later stop would only be heard as a blip.
        if (!core->pipeline.isOpen() || core->latestOpen > number || (isPlay && core->latestStop > number) ||
            (isSeek && core->latestSeek > number)) {
            core->publish(number);
            return;
        }
        try {
            task(*core);
        } catch (const PlayerError &error) {
            qCDebug(engineLog) << "command" << number << name << "refused:" << error.message();
            core->fail(error, dynamic_cast<const SoundOutputError *>(&error) != nullptr);
            core->publish(number);
            core->toWindow([this] { onEnded(); });
            return;
        }
        core->publish(number);
    });
    watch();
}

void GstMediaDevice::requireOpen() const
{
    if (!opened)
        throw PlayerError(QString::fromLatin1(kNoDeviceOpen));
}

void GstMediaDevice::open(const QString &path)
{
    dropRetired();
    replaceStuckEngine();
    const bool openedAhead = takeOpenedAhead(path);
    const std::uint64_t number = ++sent;
    qCDebug(engineLog) << "command" << number << "open" << path;
    EngineCore &current = *engine->core;
    current.latestOpen = number;
    engine->thread->post([this, core = engine->core, number, path, openedAhead] {
        // A later open makes this one old news before it starts.
        if (core->latestOpen > number) {
            core->publish(number);
            return;
        }
        core->clearEnd();
        // Opened ahead, and nothing since: the file is ready at its start. One
        // that failed is opened again, to tell why.
        if (openedAhead && core->pipeline.isOpen()) {
            core->publish(number);
            return;
        }
        std::optional<PlaybackError> failure;
        core->runningOpen = true;
        try {
            core->pipeline.open(path);
        } catch (const PlayerError &error) {
            failure = PlaybackError{error.message(), dynamic_cast<const SoundOutputError *>(&error) != nullptr};
        }
        core->runningOpen = false;
        core->publish(number);
        if (failure) {
            qCDebug(engineLog) << "open" << number << "failed:" << failure->message;
            core->toWindow([this, number, failure] { onOpenFailed(number, *failure); });
        }
    });
    opened = true;
    openNumber = number;
    openName = path;
    asked = MediaMode::Stopped;
    modeSetBy = endClearedBy = positionSetBy = number;
    positionAsked = 0;
    watch();
}

void GstMediaDevice::onOpenFailed(std::uint64_t number, const PlaybackError &error)
{
    // Another file was asked for since, or the window gave up on this one.
    if (number != openNumber || !opened)
        return;
    opened = false;
    asked = MediaMode::NotReady;
    PlaybackError failure = error;
    failure.duringOpen = true;
    fail(failure);
}

void GstMediaDevice::fail(const PlaybackError &error)
{
    if (failureListener)
        failureListener(error);
}

void GstMediaDevice::close()
{
    dropOpenedAhead();
    opened = false;
    asked = MediaMode::NotReady;
    const std::uint64_t number = ++sent;
    qCDebug(engineLog) << "command" << number << "close";
    engine->thread->post([core = engine->core, number] {
        core->clearEnd();
        core->pipeline.close();
        core->publish(number);
    });
    modeSetBy = endClearedBy = number;
    watch();
}

bool GstMediaDevice::isOpen() const { return opened; }

void GstMediaDevice::play()
{
    requireOpen();
    // Play at the end starts again from the start, which the window shows at once.
    const EngineSnapshot known = engine->core->snapshot();
    const bool rewinds = hasEnded() || (known.lengthMs > 0 && known.positionMs >= known.lengthMs);
    asked = MediaMode::Playing;
    command("play", [](EngineCore &core) {
        core.clearEnd();
        core.pipeline.play();
    });
    modeSetBy = endClearedBy = sent;
    if (rewinds) {
        positionSetBy = sent;
        positionAsked = 0;
    }
}

void GstMediaDevice::pause()
{
    requireOpen();
    const MediaMode now = mode();
    asked = now == MediaMode::Playing ? MediaMode::Paused : now == MediaMode::Paused ? MediaMode::Playing : now;
    command("pause", [](EngineCore &core) { core.pipeline.pause(); });
    modeSetBy = sent;
}

void GstMediaDevice::stop()
{
    requireOpen();
    dropOpenedAhead();
    asked = MediaMode::Stopped;
    command("stop", [](EngineCore &core) {
        core.clearEnd();
        core.pipeline.stop();
    });
    modeSetBy = endClearedBy = sent;
}

// The latest seek wins: one overtaken by another before the engine reached
// it is skipped, so a drag along the gauge moves once per engine turn.
void GstMediaDevice::seek(std::int32_t positionMs)
{
    if (!opened) {
        qCDebug(engineLog) << "no seek: no file is open";
        return;
    }
    const EngineSnapshot known = engine->core->snapshot();
    const std::int32_t to = std::max(positionMs, 0);
    // Told before it is posted, so the engine never runs an older one after it.
    engine->core->latestSeek = sent + 1;
    command("seek", [to](EngineCore &core) { core.pipeline.seek(to); });
    positionSetBy = sent;
    positionAsked = known.done >= openNumber && known.lengthMs > 0 ? std::min(to, known.lengthMs) : to;
}

MediaMode GstMediaDevice::mode() const
{
    if (!opened)
        return MediaMode::NotReady;
    const EngineSnapshot known = engine->core->snapshot();
    return known.done < modeSetBy ? asked : known.mode;
}

std::int32_t GstMediaDevice::positionMs() const
{
    if (!opened)
        return 0;
    EngineCore &core = *engine->core;
    // Asked for afresh on the engine's thread: the sound server's sink takes
    // the server's lock to answer, which the window must never wait for.
    if (!core.refreshQueued.exchange(true))
        engine->thread->post([core = engine->core] {
            core->refreshQueued = false;
            const bool ended = core->pipeline.watchProgress();
            core->publish();
            if (ended)
                core->pipeline.announceEnd();
        });
    const EngineSnapshot known = core.snapshot();
    return known.done < positionSetBy ? positionAsked : known.positionMs;
}

std::int32_t GstMediaDevice::lengthMs() const
{
    requireOpen();
    const EngineSnapshot known = engine->core->snapshot();
    return known.done < openNumber ? 0 : known.lengthMs;
}

bool GstMediaDevice::hasEnded() const
{
    if (!opened)
        return false;
    const EngineSnapshot known = engine->core->snapshot();
    return known.done >= endClearedBy && known.ended;
}

std::optional<PlaybackError> GstMediaDevice::takePlaybackError()
{
    EngineSnapshot known = engine->core->snapshot();
    if (!opened || known.done < endClearedBy || known.errorNumber <= errorsTaken || !known.error)
        return std::nullopt;
    errorsTaken = known.errorNumber;
    return std::move(known.error);
}

void GstMediaDevice::setEndListener(std::function<void()> listener) { endListener = std::move(listener); }

void GstMediaDevice::setFailureListener(std::function<void(const PlaybackError &)> listener)
{
    failureListener = std::move(listener);
}

void GstMediaDevice::onEnded()
{
    if (hasEnded() && endListener)
        endListener();
}

void GstMediaDevice::prepareNext(const QString &path)
{
    engine->thread->post([core = engine->core, path] {
        // The hand-over's moment is read from the position as it is now.
        core->pipeline.positionMs();
        core->pipeline.prepareNext(path);
    });
    dropRetired();
    // At the end the window tells of nothing to follow just before it opens
    // what follows.
    if (ahead && aheadPath != path && !(path.isEmpty() && hasEnded()))
        dropOpenedAhead();
    const EngineSnapshot known = engine->core->snapshot();
    if (!ahead && opened && !path.isEmpty() && known.done >= openNumber && known.openAhead == path)
        openAhead(path);
}

// What streaming threads posted before counts too: once settled, nothing
// the engine knows waits to be told.
bool GstMediaDevice::settling() const { return engine->core->snapshot().done < sent || !engine->thread->idle(); }

void GstMediaDevice::setVideoOutput(VideoOutput *output)
{
    if (!output || pictures)
        return;
    pictures = std::make_unique<PictureSwitch>(output);
    engine->core->pictureFeed = pictures->newFeed();
    giveVideoOutput(*engine, engine->core->pictureFeed.get());
    pictures->putOnScreen(engine->core->pictureFeed.get());
}

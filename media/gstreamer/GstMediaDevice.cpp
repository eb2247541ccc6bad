#include "GstMediaDevice.h"

#include "EngineCore.h"
#include "EngineLog.h"
#include "EngineThread.h"
#include "PictureSwitch.h"
#include "PlayerError.h"

#include <algorithm>
#include <string_view>

// One engine: its thread, and what the thread works on and publishes.
struct EngineSlot {
    std::unique_ptr<EngineThread> thread;
    std::shared_ptr<EngineCore> core;
};

namespace {

std::unique_ptr<EngineSlot> startEngine(const MediaSinks &sinks, QObject *window)
{
    auto slot = std::make_unique<EngineSlot>();
    slot->thread = std::make_unique<EngineThread>();
    slot->core = std::make_shared<EngineCore>(sinks, slot->thread->poster());
    slot->core->windowIs(window);
    slot->thread->keepUntilEnd(slot->core);
    return slot;
}

// Winds an engine up: its pipeline is torn down on its own thread, after
// every command posted before; its notices reach nobody any more.
void windUp(EngineSlot &slot)
{
    slot.core->windowGone();
    // Whatever was posted after what runs now is skipped: it never sounds.
    slot.core->latestOpen = UINT64_MAX;
    slot.thread->post([core = slot.core] {
        core->pipeline.close();
        core->pipeline.teardown();
    });
}

// The picture goes to the player's own window; the engine's thread builds
// the pipeline first, so the window's thread never waits for GStreamer.
void giveVideoOutput(EngineSlot &slot, VideoOutput *output)
{
    if (!output)
        return;
    slot.thread->post([core = slot.core, output] {
        if (!core->pipeline.built())
            core->pipeline.build();
        core->pipeline.useVideoOutput(output);
    });
}

} // namespace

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

std::unique_ptr<EngineSlot> GstMediaDevice::makeEngine(bool onScreen)
{
    std::unique_ptr<EngineSlot> slot = startEngine(sinks, &windowSide);
    // The end reaches the window through its own side, which checks it is
    // still news when it arrives.
    slot->core->pipeline.setEndListener([raw = slot->core.get(), this] {
        raw->publish();
        raw->toWindow([this] { onEnded(); });
    });
    if (pictures) {
        slot->core->pictureFeed = pictures->newFeed();
        giveVideoOutput(*slot, slot->core->pictureFeed.get());
        if (onScreen)
            pictures->putOnScreen(slot->core->pictureFeed.get());
    }
    return slot;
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
    if (std::string_view(name) == "stop")
        engine->core->latestStop = number;
    engine->thread->post([this, core = engine->core, number, name, isPlay, task = std::move(task)] {
        // After an open that failed nothing is open: the failure was told.
        // A command given before a later open belongs to the file before,
        // and a play before a later stop would only be heard as a blip.
        if (!core->pipeline.isOpen() || core->latestOpen > number || (isPlay && core->latestStop > number)) {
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

void GstMediaDevice::replaceStuckEngine()
{
    std::erase_if(stuck, [](const std::unique_ptr<EngineSlot> &left) { return left->thread->idle(); });
    if (!engine->core->runningOpen || int(stuck.size()) >= kMostStuckEngines)
        return;
    qCInfo(engineLog) << "an open does not return; a new engine takes over";
    windUp(*engine);
    stuck.push_back(std::move(engine));
    engine = makeEngine(true);
}

void GstMediaDevice::openAhead(const QString &path)
{
    qCDebug(engineLog) << "opening ahead" << path;
    ahead = makeEngine(false);
    aheadPath = path;
    ahead->thread->post([core = ahead->core, path] {
        // An open asked for meanwhile does it itself.
        if (core->latestOpen > 0)
            return;
        core->runningOpen = true;
        try {
            core->pipeline.openAhead(path);
        } catch (const PlayerError &) {
            // Told if the file is opened for real, which tries again.
        }
        core->runningOpen = false;
        core->publish();
    });
}

bool GstMediaDevice::takeOpenedAhead(const QString &path)
{
    if (!ahead)
        return false;
    if (aheadPath != path) {
        dropOpenedAhead();
        return false;
    }
    qCDebug(engineLog) << "open: takes the file opened ahead";
    windUp(*engine);
    retire(std::move(engine));
    engine = std::move(ahead);
    aheadPath.clear();
    if (pictures)
        pictures->putOnScreen(engine->core->pictureFeed.get());
    // What the engine before was still to answer is no news of this one's.
    watched.clear();
    return true;
}

void GstMediaDevice::dropOpenedAhead()
{
    if (!ahead)
        return;
    qCDebug(engineLog) << "opened ahead and not wanted:" << aheadPath;
    windUp(*ahead);
    retire(std::move(ahead));
    aheadPath.clear();
}

void GstMediaDevice::retire(std::unique_ptr<EngineSlot> slot) { retired.push_back(std::move(slot)); }

// An idle thread ends at once, so dropping its engine never waits.
void GstMediaDevice::dropRetired()
{
    std::erase_if(retired, [](const std::unique_ptr<EngineSlot> &left) { return left->thread->idle(); });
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
    if (rewinds)
        positionSetBy = sent;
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
    return known.done < positionSetBy ? 0 : known.positionMs;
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

void GstMediaDevice::watch()
{
    QDeadlineTimer due(sent == openNumber ? kOpenAnswerMs : kAnswerMs);
    rearm();
    // The engine carries commands out in order: none is late before one still
    // waiting ahead of it (an open waits longer than the commands after it).
    if (!watched.empty() && watched.back().due.deadlineNSecs() > due.deadlineNSecs())
        due = watched.back().due;
    watched.push_back({sent, due});
    rearm();
}

// Forgets what the engine has answered; wakes when a command still waiting
// is overdue. Once a stall was told, an answer means the engine moves again:
// what it has yet to do gets its whole wait from now.
void GstMediaDevice::rearm()
{
    const std::uint64_t done = engine->core->snapshot().done;
    bool answered = false;
    while (!watched.empty() && watched.front().number <= done) {
        watched.pop_front();
        answered = true;
    }
    if (answered && stallTold) {
        stallTold = false;
        const QDeadlineTimer fresh(kAnswerMs);
        for (Watched &left : watched)
            if (left.due.deadlineNSecs() < fresh.deadlineNSecs())
                left.due = fresh;
    }
    if (watched.empty()) {
        stallTold = false;
        return;
    }
    qint64 soonest = kOpenAnswerMs;
    for (const Watched &left : watched)
        soonest = std::min(soonest, left.due.remainingTime());
    watchdog.start(int(std::max<qint64>(0, soonest)));
}

// A command still unanswered: an open is given up as a file that did not
// open, anything else as the sound output not answering, which ends the run;
// the command still completes if the engine ever gets to it.
void GstMediaDevice::onWatchdog()
{
    rearm();
    const auto late =
        std::find_if(watched.begin(), watched.end(), [](const Watched &w) { return w.due.hasExpired(); });
    if (late == watched.end())
        return;
    const std::uint64_t overdue = late->number;
    if (overdue == openNumber && opened) {
        qCInfo(engineLog) << "open" << openNumber << "does not answer";
        onOpenFailed(openNumber, {QStringLiteral("%1: The file did not open within %2 seconds")
                                      .arg(openName)
                                      .arg(kOpenAnswerMs / 1000 - 1),
                                  false});
    } else if (!stallTold && !engine->core->runningOpen) {
        // Behind an open that does not return, a command waits on the file.
        qCInfo(engineLog) << "command" << overdue << "does not answer";
        stallTold = true;
        fail({QStringLiteral("The sound output does not answer"), true});
    }
    // Told once: whatever is overdue now is looked at again later, not told again.
    for (Watched &left : watched)
        if (left.due.hasExpired())
            left.due = QDeadlineTimer(kAnswerMs);
    rearm();
}

void GstMediaDevice::setVideoOutput(VideoOutput *output)
{
    if (!output || pictures)
        return;
    pictures = std::make_unique<PictureSwitch>(output);
    engine->core->pictureFeed = pictures->newFeed();
    giveVideoOutput(*engine, engine->core->pictureFeed.get());
    pictures->putOnScreen(engine->core->pictureFeed.get());
}

#include "GstMediaDevice.h"

#include "EngineCore.h"
#include "EngineLog.h"
#include "EngineThread.h"
#include "PlayerError.h"

#include <future>

GstMediaDevice::GstMediaDevice(MediaSinks sinks) : thread(std::make_unique<EngineThread>())
{
    EngineThread *engine = thread.get();
    core = std::make_shared<EngineCore>(std::move(sinks), [engine](std::function<void()> task) { engine->post(std::move(task)); });
    core->window = &windowSide;
    // The end reaches the window through its own side, which checks it is
    // still news when it arrives.
    core->pipeline.setEndListener([raw = core.get(), this] {
        raw->publish();
        raw->toWindow([this] { onEnded(); });
    });
}

GstMediaDevice::~GstMediaDevice()
{
    core->windowGone();
    // The pipeline is torn down on the engine's thread, after every command
    // posted before; the thread's end waits for it only so long.
    thread->post([core = core] {
        core->pipeline.close();
        core->pipeline.teardown();
    });
    thread.reset();
}

void GstMediaDevice::warmUp()
{
    thread->post([core = core] {
        if (!core->pipeline.built())
            core->pipeline.build();
    });
}

std::uint64_t GstMediaDevice::command(const char *name, std::function<void(EngineCore &)> task)
{
    const std::uint64_t number = ++sent;
    qCDebug(engineLog) << "command" << number << name;
    thread->post([this, core = core, number, name, task = std::move(task)] {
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
    return number;
}

void GstMediaDevice::requireOpen() const
{
    if (!opened)
        throw PlayerError(QString::fromLatin1(kNoDeviceOpen));
}

void GstMediaDevice::open(const QString &path)
{
    auto result = std::make_shared<std::promise<void>>();
    std::future<void> opening = result->get_future();
    const std::uint64_t number = ++sent;
    qCDebug(engineLog) << "command" << number << "open" << path;
    thread->post([core = core, number, path, result] {
        core->clearEnd();
        std::exception_ptr failure;
        try {
            core->pipeline.open(path);
        } catch (...) {
            failure = std::current_exception();
        }
        core->publish(number);
        if (failure)
            result->set_exception(failure);
        else
            result->set_value();
    });
    modeSetBy = endClearedBy = number;
    opened = false;
    asked = MediaMode::NotReady;
    opening.get();
    opened = true;
    asked = MediaMode::Stopped;
}

void GstMediaDevice::close()
{
    opened = false;
    asked = MediaMode::NotReady;
    modeSetBy = endClearedBy = command("close", [](EngineCore &core) {
        core.clearEnd();
        core.pipeline.close();
    });
}

bool GstMediaDevice::isOpen() const { return opened; }

void GstMediaDevice::play()
{
    requireOpen();
    // Play at the end starts again from the start, which the window shows at once.
    const EngineSnapshot known = core->snapshot();
    const bool rewinds = hasEnded() || (known.lengthMs > 0 && known.positionMs >= known.lengthMs);
    asked = MediaMode::Playing;
    modeSetBy = endClearedBy = command("play", [](EngineCore &core) {
        core.clearEnd();
        core.pipeline.play();
    });
    if (rewinds)
        positionSetBy = modeSetBy;
}

void GstMediaDevice::pause()
{
    requireOpen();
    const MediaMode now = mode();
    asked = now == MediaMode::Playing ? MediaMode::Paused : now == MediaMode::Paused ? MediaMode::Playing : now;
    modeSetBy = command("pause", [](EngineCore &core) { core.pipeline.pause(); });
}

void GstMediaDevice::stop()
{
    requireOpen();
    asked = MediaMode::Stopped;
    modeSetBy = endClearedBy = command("stop", [](EngineCore &core) {
        core.clearEnd();
        core.pipeline.stop();
    });
}

MediaMode GstMediaDevice::mode() const
{
    if (!opened)
        return MediaMode::NotReady;
    const EngineSnapshot known = core->snapshot();
    return known.done < modeSetBy ? asked : known.mode;
}

std::int32_t GstMediaDevice::positionMs() const
{
    if (!opened)
        return 0;
    // Asked for afresh on the engine's thread: the sound server's sink takes
    // the server's lock to answer, which the window must never wait for.
    if (!core->refreshQueued.exchange(true))
        thread->post([core = core] {
            core->refreshQueued = false;
            core->publish();
        });
    const EngineSnapshot known = core->snapshot();
    return known.done < positionSetBy ? 0 : known.positionMs;
}

std::int32_t GstMediaDevice::lengthMs() const
{
    requireOpen();
    return core->snapshot().lengthMs;
}

bool GstMediaDevice::hasEnded() const
{
    if (!opened)
        return false;
    const EngineSnapshot known = core->snapshot();
    return known.done >= endClearedBy && known.ended;
}

std::optional<PlaybackError> GstMediaDevice::takePlaybackError()
{
    EngineSnapshot known = core->snapshot();
    if (!opened || known.done < endClearedBy || known.errorNumber <= errorsTaken || !known.error)
        return std::nullopt;
    errorsTaken = known.errorNumber;
    return std::move(known.error);
}

void GstMediaDevice::setEndListener(std::function<void()> listener) { endListener = std::move(listener); }

void GstMediaDevice::onEnded()
{
    if (hasEnded() && endListener)
        endListener();
}

void GstMediaDevice::prepareNext(const QString &path)
{
    thread->post([core = core, path] {
        // The hand-over's moment is read from the position as it is now.
        core->pipeline.positionMs();
        core->pipeline.prepareNext(path);
    });
}

// What streaming threads posted before counts too: once settled, nothing
// the engine knows waits to be told.
bool GstMediaDevice::settling() const { return core->snapshot().done < sent || !thread->idle(); }

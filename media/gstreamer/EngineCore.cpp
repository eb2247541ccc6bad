/*
 * Copies what the pipeline knows into a snapshot under a lock, so that another thread can read it
 * without touching the pipeline. A refused command is only noted by fail: its error and its end
 * reach the snapshot at the next publish, and that end holds until clearEnd. Tasks for the window
 * go through a second lock of their own.
 */
#include "EngineCore.h"

#include "EngineLog.h"
#include "PlayerError.h"

EngineCore::EngineCore(MediaSinks sinks, Pipeline::Poster post) : pipeline(std::move(sinks), std::move(post)) {}

void EngineCore::publish(std::uint64_t done)
{
    EngineSnapshot next;
    next.mode = pipeline.mode();
    next.positionMs = pipeline.positionMs();
    next.lengthMs = pipeline.peekLengthMs();
    next.openAhead = pipeline.openAheadPath();
    std::optional<PlaybackError> error = pipeline.takePlaybackError();
    // When the pipeline has an error of its own, the refusal waits for a later publish.
    if (!error)
        error = std::exchange(refused, std::nullopt);
    next.ended = pipeline.hasEnded() || refusedEnd;
    const std::lock_guard guard(lock);
    if (done)
        lastDone = done;
    next.done = lastDone;
    // Without a new error the old one keeps its number; after number 3, a new one goes out as 4.
    next.errorNumber = published.errorNumber;
    next.error = published.error;
    if (error) {
        qCInfo(engineLog) << "error:" << error->message << (error->soundOutput ? "(sound output)" : "");
        next.error = std::move(error);
        ++next.errorNumber;
    }
    published = std::move(next);
}

void EngineCore::fail(const PlayerError &error, bool soundOutput)
{
    refused = PlaybackError{error.message(), soundOutput};
    refusedEnd = true;
}

void EngineCore::clearEnd()
{
    refused.reset();
    refusedEnd = false;
    (void)pipeline.takePlaybackError();
    const std::lock_guard guard(lock);
    published.ended = false;
    published.error.reset();
}

EngineSnapshot EngineCore::snapshot() const
{
    const std::lock_guard guard(lock);
    return published;
}

void EngineCore::toWindow(std::function<void()> task)
{
    const std::lock_guard guard(windowLock);
    // Queued with the lock held, so once windowGone returns nothing more is posted to the old
    // window.
    if (window)
        QMetaObject::invokeMethod(window, std::move(task), Qt::QueuedConnection);
}

void EngineCore::windowIs(QObject *side)
{
    const std::lock_guard guard(windowLock);
    window = side;
}

void EngineCore::windowGone()
{
    const std::lock_guard guard(windowLock);
    window = nullptr;
}

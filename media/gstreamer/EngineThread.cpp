/*
 * Runs posted tasks one by one on a worker thread that shares a reference-counted queue with its
 * owner, so either may outlive the other. Quitting only raises a flag under the queue's lock: the
 * loop drains what is left, marks the queue finished and then lets the kept object go.
 */
#include "EngineThread.h"

#include "EngineLog.h"

#include <chrono>

#include <pthread.h>

// The thread copies the shared pointer and so holds its own reference; queue must stay declared
// before thread, to exist when run starts.
EngineThread::EngineThread() : thread(&EngineThread::run, queue)
{
    pthread_setname_np(thread.native_handle(), "player-engine");
}

void EngineThread::abandon()
{
    {
        const std::lock_guard guard(queue->lock);
        queue->quitting = true;
        queue->changed.notify_all();
    }
    if (thread.joinable())
        thread.detach();
}

EngineThread::~EngineThread()
{
    if (!thread.joinable())
        return;
    std::unique_lock guard(queue->lock);
    queue->quitting = true;
    queue->changed.notify_all();
    if (queue->changed.wait_for(guard, std::chrono::milliseconds(quitWaitMs), [this] { return queue->finished; })) {
        guard.unlock();
        thread.join();
        return;
    }
    // Stuck in a call that does not return: quitting must not wait for it.
    qCWarning(engineLog) << "the engine's thread is stuck; leaving it behind";
    guard.unlock();
    thread.detach();
}

void EngineThread::post(std::function<void()> task) { poster()(std::move(task)); }

std::function<void(std::function<void()>)> EngineThread::poster() const
{
    return [weak = std::weak_ptr<Queue>(queue)](std::function<void()> task) {
        const std::shared_ptr<Queue> queue = weak.lock();
        if (!queue)
            return;
        const std::lock_guard guard(queue->lock);
        // Tests finished, not quitting: a task posted while the last ones drain still runs.
        if (queue->finished)
            return;
        queue->tasks.push_back(std::move(task));
        queue->changed.notify_all();
    };
}

bool EngineThread::idle() const
{
    const std::lock_guard guard(queue->lock);
    // A task being run has already left the deque, so running must be checked too.
    return queue->tasks.empty() && !queue->running;
}

void EngineThread::run(const std::shared_ptr<Queue> &queue)
{
    std::unique_lock guard(queue->lock);
    for (;;) {
        queue->changed.wait(guard, [&] { return queue->quitting || !queue->tasks.empty(); });
        if (queue->tasks.empty())
            break;
        std::function<void()> task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
        queue->running = true;
        guard.unlock();
        task();
        // Destroys the captures while unlocked, since a destructor that posts would deadlock on
        // this lock.
        task = nullptr;
        guard.lock();
        queue->running = false;
    }
    queue->finished = true;
    // Moved out so that it is destroyed after the unlock; whatever its destructor posts is
    // dropped, as finished is set.
    std::shared_ptr<void> kept = std::move(queue->kept);
    queue->changed.notify_all();
    guard.unlock();
    kept.reset();
}

void EngineThread::keepUntilEnd(std::shared_ptr<void> kept)
{
    const std::lock_guard guard(queue->lock);
    queue->kept = std::move(kept);
}

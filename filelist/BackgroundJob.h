#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

// Work run on a thread of its own, whose result lands on the receiver's
// thread through its event loop. A thread that never returns (a folder on a
// share that died) is left to itself: nothing waits for it, and once the
// receiver has gone its result, if it ever comes, is dropped.
class BackgroundJobs {
public:
    explicit BackgroundJobs(QObject *receiver) : shared(std::make_shared<Shared>(receiver)) {}
    ~BackgroundJobs()
    {
        const std::lock_guard lock(shared->mutex);
        shared->receiver = nullptr;
        shared->stop.request_stop();
    }
    BackgroundJobs(const BackgroundJobs &) = delete;
    BackgroundJobs &operator=(const BackgroundJobs &) = delete;

    // work runs on the new thread, with a token that tells it the receiver
    // has gone; land runs on the receiver's thread with work's result.
    template <class Result>
    void start(std::function<Result(std::stop_token)> work, std::function<void(Result)> land)
    {
        std::thread([shared = shared, work = std::move(work), land = std::move(land)]() mutable {
            Result result = work(shared->stop.get_token());
            const std::lock_guard lock(shared->mutex);
            if (!shared->receiver)
                return;
            QMetaObject::invokeMethod(
                shared->receiver,
                [land = std::move(land), result = std::move(result)]() mutable { land(std::move(result)); },
                Qt::QueuedConnection);
        }).detach();
    }

private:
    struct Shared {
        explicit Shared(QObject *receiver) : receiver(receiver) {}
        std::mutex mutex;
        QObject *receiver;  // null once it has gone
        std::stop_source stop;
    };
    std::shared_ptr<Shared> shared;
};

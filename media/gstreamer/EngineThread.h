#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The engine's own thread: every GStreamer call the device makes runs here,
// one task after another in the order they were posted, so the window's
// thread posts and never waits. A task that never returns (a file read that
// blocks in the kernel for good, a sound server that never answers) holds
// this thread alone: at the end the thread is left behind and the program
// still quits.
class EngineThread {
public:
    EngineThread();
    // Lets the tasks posted so far run, waiting up to quitWaitMs for them;
    // a thread still busy then is left to run on its own.
    ~EngineThread();
    EngineThread(const EngineThread &) = delete;
    EngineThread &operator=(const EngineThread &) = delete;

    // Lets the thread run what was posted and end on its own, without
    // waiting for it: for a thread already known to be stuck.
    void abandon();

    // Any thread.
    void post(std::function<void()> task);
    // The same, for those who may outlive this object (a stuck thread's own
    // pipeline): posted once the thread has ended, a task never runs.
    std::function<void(std::function<void()>)> poster() const;
    // Any thread: nothing is posted and nothing runs.
    bool idle() const;
    // Keeps what the tasks work on until the thread ends, when it goes on
    // the thread itself: tasks streaming threads post may still name it.
    void keepUntilEnd(std::shared_ptr<void> kept);

    static constexpr int quitWaitMs = 800;

private:
    struct Queue {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> tasks;
        bool running = false;
        bool quitting = false;
        bool finished = false;
        std::shared_ptr<void> kept;
    };
    static void run(const std::shared_ptr<Queue> &queue);

    // Shared with the thread, which may outlive this object.
    std::shared_ptr<Queue> queue = std::make_shared<Queue>();
    std::thread thread;
};

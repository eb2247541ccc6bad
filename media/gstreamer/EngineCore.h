#pragma once

#include "MediaDevice.h"
#include "Pipeline.h"
#include "PlayerError.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What the engine last knew of the open file, published for the window's
// thread to read without waiting.
struct EngineSnapshot {
    MediaMode mode = MediaMode::NotReady;
    std::int32_t positionMs = 0;
    std::int32_t lengthMs = 0;
    bool ended = false;
    // The file told as next, when it takes the ordinary way and may be
    // opened ahead (empty: none).
    QString openAhead;
    // The last error, numbered so the window takes each once.
    std::optional<PlaybackError> error;
    std::uint64_t errorNumber = 0;
    // The last command carried out.
    std::uint64_t done = 0;
};

// The engine's side of the device: the pipeline, used on the engine's thread
// only, and what it publishes.
struct EngineCore {
    explicit EngineCore(MediaSinks sinks, Pipeline::Poster post);

    // Engine thread: publishes the pipeline as it stands, after command
    // number done (0: no new command).
    void publish(std::uint64_t done = 0);
    // Engine thread: a command refused (the pipeline would not start): its
    // error ends the file, as an error part-way does.
    void fail(const PlayerError &error, bool soundOutput);
    // Engine thread: a command that clears the end and its error.
    void clearEnd();
    // Any thread.
    EngineSnapshot snapshot() const;

    // Runs a task on the window's thread, unless the device is gone.
    void toWindow(std::function<void()> task);
    void windowIs(QObject *window);
    void windowGone();

    // Where this engine's pictures go; before the pipeline, whose sinks call
    // it until the pipeline is gone.
    std::shared_ptr<VideoOutput> pictureFeed;
    Pipeline pipeline;
    std::atomic<bool> refreshQueued{false};
    // The last open posted, and whether an open runs now (a stuck one is
    // left behind by the next open).
    std::atomic<std::uint64_t> latestOpen{0};
    std::atomic<bool> runningOpen{false};
    // The last stop posted: a play before it is skipped.
    std::atomic<std::uint64_t> latestStop{0};
    // The last seek posted: an earlier one not yet carried out is skipped.
    std::atomic<std::uint64_t> latestSeek{0};

private:
    mutable std::mutex lock;
    EngineSnapshot published;
    std::optional<PlaybackError> refused;
    bool refusedEnd = false;
    std::uint64_t lastDone = 0;

    std::mutex windowLock;
    QObject *window = nullptr;

    friend class GstMediaDevice;
};

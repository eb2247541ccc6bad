#pragma once

#include "MediaDevice.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct EngineCore;
struct EngineSlot;
class PictureSwitch;

// Where the device sends sound and picture. Each is a GStreamer bin
// description ("fakesink sync=true", "pulsesink"); empty means the sink that
// suits a desktop.
struct MediaSinks {
    QString audio;
    QString video;
};

// The media device over GStreamer's playbin. This module (media/gstreamer/)
// is the only code of the program that speaks GStreamer.
//
// The window's thread only posts commands and reads what the engine last
// published: every GStreamer call runs on the engine's own thread, in the
// order the commands were given, and open too returns at once. Until the
// engine has carried out the last command, the mode is the one that command
// asks for; the position and length are what the engine last knew. An open
// that fails, and a sound output that stops answering, reach the window
// through the failure listener.
class GstMediaDevice : public MediaDevice {
public:
    explicit GstMediaDevice(MediaSinks sinks = {});
    ~GstMediaDevice() override;

    // Loads GStreamer and builds the pipeline ahead of the first open, so the
    // first file opens as quickly as the rest. Optional; open does it too.
    void warmUp();

    void open(const QString &path) override;
    void close() override;
    bool isOpen() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(std::int32_t positionMs) override;
    MediaMode mode() const override;
    std::int32_t positionMs() const override;
    std::int32_t lengthMs() const override;
    bool hasEnded() const override;
    std::optional<PlaybackError> takePlaybackError() override;
    void setEndListener(std::function<void()> listener) override;
    void setFailureListener(std::function<void(const PlaybackError &)> listener) override;
    void prepareNext(const QString &path) override;
    void setVideoOutput(VideoOutput *output) override;
    bool settling() const override;

    // How many engines stuck in an open that never returns the device leaves
    // behind, each with its thread, before a new open waits its turn.
    static constexpr int kMostStuckEngines = 4;
    // How long a command may go unanswered before the window is told: the
    // sound output (play, pause, stop, close) or the file (open).
    static constexpr int kAnswerMs = 5000;
    static constexpr int kOpenAnswerMs = 11000;

private:
    void command(const char *name, std::function<void(EngineCore &)> task);
    void requireOpen() const;
    void onEnded();
    void onOpenFailed(std::uint64_t number, const PlaybackError &error);
    void fail(const PlaybackError &error);
    // A new engine whose end reaches the window; its pictures show, or wait
    // for its turn.
    std::unique_ptr<EngineSlot> makeEngine(bool onScreen);
    // A new engine for the next open, when the current one is stuck in one.
    void replaceStuckEngine();
    // A file that will not join the open one is opened ahead on an engine of
    // its own while the open one plays; the open of that very file then
    // takes that engine over, ready to start, and the file before's goes.
    void openAhead(const QString &path);
    // True when path was opened ahead: its engine is the device's now.
    bool takeOpenedAhead(const QString &path);
    void dropOpenedAhead();
    // Engines wound up lie here until their threads are idle.
    void retire(std::unique_ptr<EngineSlot> slot);
    void dropRetired();
    void watch();
    void rearm();
    void onWatchdog();

    MediaSinks sinks;
    std::unique_ptr<EngineSlot> engine;
    // Engines left behind in an open that did not return; dropped once they
    // have wound up.
    std::vector<std::unique_ptr<EngineSlot>> stuck;
    std::vector<std::unique_ptr<EngineSlot>> retired;
    std::unique_ptr<EngineSlot> ahead;
    QString aheadPath;
    // Where the engine's notices reach the window's thread.
    QObject windowSide;
    QTimer watchdog;

    // The window's thread's own view, ahead of the engine's.
    bool opened = false;
    std::uint64_t sent = 0;
    std::uint64_t modeSetBy = 0;
    std::uint64_t endClearedBy = 0;
    // A rewind or a seek asked for: the position reads where it goes until
    // it is carried out.
    std::uint64_t positionSetBy = 0;
    std::int32_t positionAsked = 0;
    // The open the window waits for, and each command the watchdog still
    // watches with when it is overdue: each gets its own wait from when it
    // was sent, whatever was watched before it.
    std::uint64_t openNumber = 0;
    struct Watched {
        std::uint64_t number;
        QDeadlineTimer due;
    };
    std::deque<Watched> watched;
    bool stallTold = false;
    MediaMode asked = MediaMode::NotReady;
    QString openName;
    std::uint64_t errorsTaken = 0;
    std::function<void()> endListener;
    std::function<void(const PlaybackError &)> failureListener;
    // Where a video's picture goes: the open file's engine shows in it.
    std::unique_ptr<PictureSwitch> pictures;
};

#pragma once

#include "MediaDevice.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class EngineThread;
struct EngineCore;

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
// order the commands were given. Until the engine has carried out the last
// command, the mode is the one that command asks for; the position and
// length are what the engine last knew.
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
    MediaMode mode() const override;
    std::int32_t positionMs() const override;
    std::int32_t lengthMs() const override;
    bool hasEnded() const override;
    std::optional<PlaybackError> takePlaybackError() override;
    void setEndListener(std::function<void()> listener) override;
    void prepareNext(const QString &path) override;
    bool settling() const override;

private:
    // Posts a command; what it leaves the mode as, until the engine has
    // carried it out.
    std::uint64_t command(const char *name, std::function<void(EngineCore &)> task);
    void requireOpen() const;
    void onEnded();

    // Everything GStreamer, kept out of this header so nothing above the
    // device includes a GStreamer header. Shared with the engine's thread,
    // which may outlive the device when stuck.
    std::shared_ptr<EngineCore> core;
    std::unique_ptr<EngineThread> thread;
    // Where the engine's notices reach the window's thread.
    QObject windowSide;

    // The window's thread's own view, ahead of the engine's.
    bool opened = false;
    std::uint64_t sent = 0;
    std::uint64_t modeSetBy = 0;
    std::uint64_t endClearedBy = 0;
    // A rewind asked for: the position reads 0 until it is carried out.
    std::uint64_t positionSetBy = 0;
    MediaMode asked = MediaMode::NotReady;
    std::uint64_t errorsTaken = 0;
    std::function<void()> endListener;
};

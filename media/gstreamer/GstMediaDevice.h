#pragma once

#include "MediaDevice.h"

#include <QString>

#include <memory>

class Pipeline;

// Where the device sends sound and picture. Each is a GStreamer bin
// description ("fakesink sync=true", "pulsesink"); empty means the sink that
// suits a desktop.
struct MediaSinks {
    QString audio;
    QString video;
};

// The media device over GStreamer's playbin. This module (media/gstreamer/)
// is the only code of the program that speaks GStreamer.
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
    void setVideoOutput(VideoOutput *output) override;

private:
    // Everything GStreamer, kept out of this header so nothing above the
    // device includes a GStreamer header.
    std::unique_ptr<Pipeline> pipeline;
};

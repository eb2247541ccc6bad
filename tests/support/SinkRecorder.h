#pragma once

#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

// What a real fakesink rendered, buffer by buffer, in real time: the sink a
// device under test is given ("fakesink sync=true signal-handoffs=true
// name=recorder"), heard through its handoff signal; and the pictures of
// one named "pictures". Only buffers the sink renders count: those it clips
// (before a seek's target) never reach it.
struct RenderedBuffer {
    // Where the buffer starts in the file, and where its segment starts
    // (the target of the seek that began it).
    std::int64_t streamMs = 0;
    std::int64_t segmentStartMs = 0;
    int rate = 0;
    bool picture = false;
    // The first channel, as -1 to 1; none for a picture.
    std::vector<float> samples;
};

class SinkRecorder {
public:
    // The descriptions of the sinks to give the device.
    static QString sinkDescription();
    static QString pictureSinkDescription();

    // Listens to every recorder sink of the process from now on; one at a time.
    SinkRecorder();
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    std::vector<RenderedBuffer> rendered() const;
    // The buffers rendered in the segment that starts at segmentStartMs (give
    // or take toleranceMs), in order.
    std::vector<RenderedBuffer> inSegmentFrom(std::int64_t segmentStartMs, std::int64_t toleranceMs = 2,
                                              bool pictures = false) const;

    void add(RenderedBuffer buffer);

private:
    mutable std::mutex lock;
    std::vector<RenderedBuffer> buffers;
};

// The sound's strength at frequencyHz over the samples (Goertzel), against
// their length.
double strengthAt(const std::vector<float> &samples, int rate, double frequencyHz);
// The samples of the buffers, one after another, from the first on, at most
// ms of them.
std::vector<float> joined(const std::vector<RenderedBuffer> &buffers, int ms);
// The largest change between neighbouring samples.
float largestStep(const std::vector<float> &samples);

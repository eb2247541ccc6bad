#pragma once

#include <QByteArray>

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <ebur128.h>

// The loudness of one MIDI file, measured (ITU-R BS.1770, gated, through
// libebur128) on a render of its own bytes by a synthesiser like the one that
// plays it, running on GStreamer's threads as fast as they go: far faster
// than the file plays, so its first seconds are known before it is heard and
// the whole of it a little later. From it, the gain that brings the file to
// the reference loudness of ReplayGain 2.0 (-18 LUFS integrated).
class MidiLoudness {
public:
    // The measure of a MIDI file's bytes: one begun ahead (or for an earlier
    // play of the same file), or one begun now; null when no render can be
    // built (the file then plays at the synthesiser's own level).
    static std::shared_ptr<MidiLoudness> of(GBytes *file);
    // Begins measuring the MIDI file at path on a thread of its own, so its
    // loudness is known by the time it plays; anything else is left alone.
    // Returns at once; asked again for the same path, does nothing.
    static void measureAhead(const QByteArray &path);
    ~MidiLoudness();
    MidiLoudness(const MidiLoudness &) = delete;
    MidiLoudness &operator=(const MidiLoudness &) = delete;

    // Waits until enough of the file is measured for a first estimate, the
    // whole file is, or the measure has run for budget since it began.
    void waitForFirstEstimate(std::chrono::milliseconds budget);
    // The linear gain to the reference from what is measured so far; 1 while
    // nothing is (or the file is silent).
    float gain() const { return gainNow.load(std::memory_order_relaxed); }
    // Whether all of the file is measured.
    bool complete() const { return done.load(std::memory_order_relaxed); }

private:
    MidiLoudness() = default;
    static std::shared_ptr<MidiLoudness> measure(GBytes *file);
    static GstPadProbeReturn onRendered(GstPad *, GstPadProbeInfo *info, gpointer data);
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data);
    void add(GstBuffer *buffer);
    void publish(bool finished);

    GstElement *render = nullptr;
    gulong probe = 0;
    std::chrono::steady_clock::time_point began;
    std::atomic<float> gainNow{1.0f};
    std::atomic<bool> done{false};
    // Guards what follows: the render's thread measures, its end (on
    // whichever thread posts it) and a waiting player read.
    std::mutex lock;
    std::condition_variable estimated;
    bool firstEstimate = false;
    ebur128_state *meter = nullptr;
    double nextEstimateAt = 0;
    double renderedSeconds = 0;
};

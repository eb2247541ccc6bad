/*
 * Records what named fakesinks render by tapping their handoff signal with one process-wide
 * emission hook. The hook turns a buffer into a RenderedBuffer on the thread that emits the
 * signal, then appends it to the recorder that the global pointer names. Tests read copies from
 * their own thread, so the pointer and the stored buffers have a lock each, taken in that order.
 * The free functions at the end measure the recorded samples.
 */
#include "SinkRecorder.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

// Guarded by listeningLock, which onHandoff holds throughout add(), so a recorder cannot be
// destroyed while a buffer is being appended to it.
SinkRecorder *listening = nullptr;
std::mutex listeningLock;
// Zero until the first recorder installs the hook, which then stays for the life of the process.
gulong hookId = 0;
guint handoffSignal = 0;

// Rounds down to whole milliseconds, so 1,999,999 ns gives 1; an invalid time gives -1.
std::int64_t toMs(guint64 ns) { return GST_CLOCK_TIME_IS_VALID(ns) ? std::int64_t(ns / GST_MSECOND) : -1; }

// The handoff signal's arguments: the sink, the buffer, its pad.
gboolean onHandoff(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    // Every path returns TRUE, because FALSE would remove the hook and later recorders would hear
    // nothing.
    if (count < 3)
        return TRUE;
    GstElement *sink = GST_ELEMENT(g_value_get_object(&values[0]));
    if (!sink)
        return TRUE;
    // The hook fires for every fakesink in the process, so the element's name decides what is
    // recorded.
    const bool picture = std::strcmp(GST_OBJECT_NAME(sink), "pictures") == 0;
    if (!picture && std::strcmp(GST_OBJECT_NAME(sink), "recorder") != 0)
        return TRUE;
    GstBuffer *buffer = GST_BUFFER(g_value_get_boxed(&values[1]));
    GstPad *pad = GST_PAD(g_value_get_object(&values[2]));
    if (picture) {
        RenderedBuffer shown;
        shown.picture = true;
        // The segment belongs to the event, so the event is released only after the last read from
        // it.
        if (GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
            const GstSegment *segment = nullptr;
            gst_event_parse_segment(event, &segment);
            shown.streamMs = toMs(gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer)));
            shown.segmentStartMs = toMs(segment->start);
            gst_event_unref(event);
        }
        const std::lock_guard guard(listeningLock);
        if (listening)
            listening->add(std::move(shown));
        return TRUE;
    }
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstAudioInfo info;
    const bool known = caps && gst_audio_info_from_caps(&info, caps);
    if (caps)
        gst_caps_unref(caps);
    // The samples are read as gint16 below, so other formats are skipped. info is filled in only
    // when known holds, hence the order of the tests.
    if (!known || GST_AUDIO_INFO_FORMAT(&info) != GST_AUDIO_FORMAT_S16 || !GST_BUFFER_PTS_IS_VALID(buffer))
        return TRUE;
    RenderedBuffer rendered;
    rendered.rate = GST_AUDIO_INFO_RATE(&info);
    if (GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
        const GstSegment *segment = nullptr;
        gst_event_parse_segment(event, &segment);
        rendered.streamMs = toMs(gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer)));
        rendered.segmentStartMs = toMs(segment->start);
        gst_event_unref(event);
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return TRUE;
    const int channels = GST_AUDIO_INFO_CHANNELS(&info);
    const auto *samples = reinterpret_cast<const gint16 *>(map.data);
    // A frame holds one sample per channel: 4096 bytes of stereo are 4096 / (2 * 2) = 1024 frames.
    const gsize frames = map.size / (sizeof(gint16) * gsize(channels));
    rendered.samples.reserve(frames);
    for (gsize i = 0; i < frames; ++i)
        rendered.samples.push_back(float(samples[i * gsize(channels)]) / 32768.0f);
    gst_buffer_unmap(buffer, &map);
    // Locked only once the samples are converted, which keeps the hold short.
    const std::lock_guard guard(listeningLock);
    if (listening)
        listening->add(std::move(rendered));
    return TRUE;
}

} // namespace

QString SinkRecorder::sinkDescription()
{
    return QStringLiteral("fakesink sync=true signal-handoffs=true name=recorder");
}

QString SinkRecorder::pictureSinkDescription()
{
    return QStringLiteral("fakesink sync=true signal-handoffs=true name=pictures");
}

SinkRecorder::SinkRecorder()
{
    gst_init(nullptr, nullptr);
    const std::lock_guard guard(listeningLock);
    // Installed once, since a second hook would record each buffer twice. The probe element makes
    // sure the fakesink class is loaded, without which the signal lookup finds nothing.
    if (!hookId) {
        GstElement *probe = gst_element_factory_make("fakesink", nullptr);
        handoffSignal = g_signal_lookup("handoff", G_OBJECT_TYPE(probe));
        hookId = g_signal_add_emission_hook(handoffSignal, 0, onHandoff, nullptr, nullptr);
        gst_object_unref(probe);
    }
    listening = this;
}

SinkRecorder::~SinkRecorder()
{
    const std::lock_guard guard(listeningLock);
    listening = nullptr;
}

void SinkRecorder::add(RenderedBuffer buffer)
{
    const std::lock_guard guard(lock);
    buffers.push_back(std::move(buffer));
}

std::vector<RenderedBuffer> SinkRecorder::rendered() const
{
    const std::lock_guard guard(lock);
    return buffers;
}

std::vector<RenderedBuffer> SinkRecorder::inSegmentFrom(std::int64_t segmentStartMs, std::int64_t toleranceMs,
                                                        bool pictures) const
{
    std::vector<RenderedBuffer> found;
    const std::lock_guard guard(lock);
    for (const RenderedBuffer &buffer : buffers) {
        // The tolerance is inclusive on both sides: 5000 with 2 takes starts from 4998 to 5002.
        if (buffer.picture == pictures && std::abs(buffer.segmentStartMs - segmentStartMs) <= toleranceMs)
            found.push_back(buffer);
    }
    return found;
}

double strengthAt(const std::vector<float> &samples, int rate, double frequencyHz)
{
    if (samples.empty() || rate <= 0)
        return 0;
    const double w = 2 * std::numbers::pi * frequencyHz / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // A sine of amplitude A over N samples gives a magnitude near A * N / 2, so the scaling below
    // returns about A. Rounding can leave the power slightly negative, hence the clamp before the
    // root.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

std::vector<float> joined(const std::vector<RenderedBuffer> &buffers, int ms)
{
    std::vector<float> all;
    for (const RenderedBuffer &buffer : buffers) {
        // The limit follows the buffer's own rate: 100 ms at 44100 Hz is 4410 samples. The 64-bit
        // product keeps long spans from overflowing an int.
        const std::size_t most = std::size_t(std::int64_t(buffer.rate) * ms / 1000);
        for (const float x : buffer.samples) {
            if (all.size() >= most)
                return all;
            all.push_back(x);
        }
    }
    return all;
}

float largestStep(const std::vector<float> &samples)
{
    float largest = 0;
    // Starts at the second sample, so an empty or single-sample input gives 0.
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

#include "Fader.h"

#include <gst/controller/gstdirectcontrolbinding.h>

#include <chrono>
#include <utility>

namespace {

// About 10 ms: short enough to go unheard as a fade, long enough to make no
// click even on a full-scale low tone.
constexpr GstClockTime kFadeTime = 10 * GST_MSECOND;
// How long a fade waits for the streaming thread to place it, and then for
// the sound server to play it out. Beyond these the sound is not flowing.
constexpr auto kPlaceTimeout = std::chrono::milliseconds(200);
constexpr gint64 kHeardTimeoutUs = 500 * 1000;
constexpr gulong kPollUs = 2000;

GstClockTime streamTimeOf(GstPad *pad, GstClockTime pts)
{
    GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event)
        return pts;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
    gst_event_unref(event);
    return streamTime;
}

} // namespace

Fader::~Fader()
{
    if (volume)
        gst_object_unref(volume);
    if (ramp)
        gst_object_unref(ramp);
}

GstElement *Fader::wrap(GstElement *sink, gulong outputLatencyUs)
{
    heardLatencyUs = outputLatencyUs;
    if (g_object_is_floating(sink))
        gst_object_ref_sink(sink);
    if (volume)
        gst_object_unref(volume);
    if (!ramp) {
        ramp = gst_interpolation_control_source_new();
        g_object_set(ramp, "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
    }
    GstElement *bin = gst_bin_new("faded-audio-sink");
    gst_object_ref_sink(bin);
    volume = gst_element_factory_make("volume", nullptr);
    gst_object_ref(volume);
    gst_bin_add_many(GST_BIN(bin), volume, sink, nullptr);
    // The bin holds the sink now.
    gst_object_unref(sink);
    gst_element_link(volume, sink);
    GstPad *input = gst_element_get_static_pad(volume, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", input));
    gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, &Fader::onBuffer, this, nullptr);
    gst_object_unref(input);
    gst_object_add_control_binding(GST_OBJECT(volume),
                                   gst_direct_control_binding_new_absolute(GST_OBJECT(volume), "volume", ramp));
    std::lock_guard<std::mutex> guard(lock);
    holdAt(1.0);
    request = Request::None;
    level = Level::Unity;
    rampEnd = GST_CLOCK_TIME_NONE;
    return bin;
}

// Runs on the streaming thread before the volume element sees the buffer, so
// a ramp placed here applies from the buffer's first sample.
GstPadProbeReturn Fader::onBuffer(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *self = static_cast<Fader *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    const GstClockTime at = streamTimeOf(pad, GST_BUFFER_PTS(buffer));
    std::lock_guard<std::mutex> guard(self->lock);
    switch (std::exchange(self->request, Request::None)) {
    case Request::FadeOut:
        self->rampFrom(at, 1.0, 0.0);
        self->level = Level::FadingOut;
        self->placed.notify_all();
        return GST_PAD_PROBE_OK;
    case Request::FadeIn:
        self->rampFrom(at, 0.0, 1.0);
        self->level = Level::FadingIn;
        return GST_PAD_PROBE_OK;
    case Request::None:
        break;
    }
    // Once a ramp is over, the volume is held where it ended, at any time
    // (a replay from the start included).
    if (GST_CLOCK_TIME_IS_VALID(self->rampEnd) && at >= self->rampEnd) {
        if (self->level == Level::FadingOut) {
            self->holdAt(0.0);
            self->level = Level::Silent;
        } else if (self->level == Level::FadingIn) {
            self->holdAt(1.0);
            self->level = Level::Unity;
            self->rampEnd = GST_CLOCK_TIME_NONE;
        }
    }
    return GST_PAD_PROBE_OK;
}

// The volume always follows the ramp's points: a volume element left at
// unity with no control runs in passthrough, and takes up a control added
// later only from its next buffer, which cut the first fade out short.
void Fader::rampFrom(GstClockTime streamTime, double from, double to)
{
    auto *points = GST_TIMED_VALUE_CONTROL_SOURCE(ramp);
    gst_timed_value_control_source_unset_all(points);
    gst_timed_value_control_source_set(points, 0, from);
    gst_timed_value_control_source_set(points, streamTime, from);
    gst_timed_value_control_source_set(points, streamTime + kFadeTime, to);
    rampEnd = streamTime + kFadeTime;
}

void Fader::holdAt(double value)
{
    auto *points = GST_TIMED_VALUE_CONTROL_SOURCE(ramp);
    gst_timed_value_control_source_unset_all(points);
    gst_timed_value_control_source_set(points, 0, value);
}

void Fader::fadeOut(GstElement *pipeline)
{
    GstClockTime end = GST_CLOCK_TIME_NONE;
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!volume || level == Level::Silent || level == Level::FadingOut || !soundFlows())
            return;
        request = Request::FadeOut;
        if (!placed.wait_for(guard, kPlaceTimeout, [this] { return request == Request::None; })) {
            // Nothing flows (the file's end has been handed on): nothing to fade.
            request = Request::None;
            return;
        }
        end = rampEnd;
    }

    const gint64 deadline = g_get_monotonic_time() + kHeardTimeoutUs;

    while (g_get_monotonic_time() < deadline) {
        gint64 position = 0;
        if (gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) && GstClockTime(position) >= end)
            break;
        g_usleep(kPollUs);
    }
    g_usleep(heardLatencyUs);
}

// A file with no sound (a silent video) never links the audio sink.
bool Fader::soundFlows() const
{
    GstPad *input = gst_element_get_static_pad(volume, "sink");
    const bool negotiated = gst_pad_has_current_caps(input);
    gst_object_unref(input);
    return negotiated;
}

GstClockTime Fader::fadedFrom()
{
    std::lock_guard<std::mutex> guard(lock);
    if ((level != Level::Silent && level != Level::FadingOut) || !GST_CLOCK_TIME_IS_VALID(rampEnd) ||
        rampEnd < kFadeTime)
        return GST_CLOCK_TIME_NONE;
    return rampEnd - kFadeTime;
}

void Fader::fadeInNext()
{
    std::lock_guard<std::mutex> guard(lock);
    if (level == Level::Silent || level == Level::FadingOut)
        request = Request::FadeIn;
}

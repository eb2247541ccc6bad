#include "Fader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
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
// At most this much is kept from a fade out on: more than the sink and the
// server hold, less than would matter if a stream flowed on silent.
constexpr GstClockTime kKeptMax = GST_SECOND;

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

// A buffer wholly before its segment's start (what MIDI's parser renders
// from the file's start on its way to a seek's target) is clipped by the
// sink, never heard: no fade is placed on it.
bool endsBeforeSegment(GstPad *pad, GstBuffer *buffer)
{
    if (!GST_BUFFER_DURATION_IS_VALID(buffer))
        return false;
    GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event)
        return false;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const bool before = segment->format == GST_FORMAT_TIME &&
                        GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer) <= segment->start;
    gst_event_unref(event);
    return before;
}

} // namespace

Fader::~Fader()
{
    dropKept();
    if (input)
        gst_object_unref(input);
}

GstElement *Fader::wrap(GstElement *sink, gulong outputLatencyUs)
{
    heardLatencyUs = outputLatencyUs;
    if (g_object_is_floating(sink))
        gst_object_ref_sink(sink);
    if (input)
        gst_object_unref(input);
    input = gst_element_get_static_pad(sink, "sink");
    if (input)
        gst_pad_add_probe(input,
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                          GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          &Fader::onData, this, nullptr);
    std::lock_guard<std::mutex> guard(lock);
    dropKept();
    request = Request::None;
    format = GST_AUDIO_FORMAT_UNKNOWN;
    settle(Level::Unity);
    return sink;
}

// Runs on the streaming thread before the sink sees the buffer or event.
GstPadProbeReturn Fader::onData(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *self = static_cast<Fader *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        return self->untouched.load(std::memory_order_acquire) ? GST_PAD_PROBE_OK : self->onBuffer(pad, info);
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        self->noteFormat(event);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
        self->noteNewStream();
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP || GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        std::lock_guard<std::mutex> guard(self->lock);
        self->dropKept();
        if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP && std::exchange(self->fadeInAtFlush, false) &&
            (self->level == Level::Silent || self->level == Level::FadingOut)) {
            self->request = Request::FadeIn;
            self->untouched.store(false, std::memory_order_release);
        }
    }
    return GST_PAD_PROBE_OK;
}

// A ramp's times are those of the stream it was placed in; the next file's
// run from its own start, where a fade begun in the last moments of the file
// before would hold it at that fade's start level (silent, or full during a
// fade out) up to the same time of its own. So a new stream ends any ramp.
void Fader::noteNewStream()
{
    std::lock_guard<std::mutex> guard(lock);
    dropKept();
    streamChangedSinceFadeOut_ = true;
    if (level == Level::FadingOut)
        settle(Level::Silent);
    else if (level == Level::FadingIn)
        settle(Level::Unity);
}

void Fader::noteFormat(GstEvent *event)
{
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstAudioInfo info;
    const bool known = caps && gst_audio_info_from_caps(&info, caps) &&
                       GST_AUDIO_INFO_LAYOUT(&info) == GST_AUDIO_LAYOUT_INTERLEAVED && GST_AUDIO_INFO_RATE(&info) > 0 &&
                       GST_AUDIO_INFO_CHANNELS(&info) > 0;
    std::lock_guard<std::mutex> guard(lock);
    format = known ? GST_AUDIO_INFO_FORMAT(&info) : GST_AUDIO_FORMAT_UNKNOWN;
    rate = known ? GST_AUDIO_INFO_RATE(&info) : 0;
    channels = known ? GST_AUDIO_INFO_CHANNELS(&info) : 0;
}

// A fade that was asked for begins at this buffer's first sample; one under
// way goes on; once over, the level is held where it ended, at any time (a
// replay from the start included).
GstPadProbeReturn Fader::onBuffer(GstPad *pad, GstPadProbeInfo *info)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer) || endsBeforeSegment(pad, buffer))
        return GST_PAD_PROBE_OK;
    std::vector<GstBuffer *> replay;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (request == Request::FadeIn && replayAtFadeIn && !kept.empty()) {
            replay = std::exchange(kept, {});
            keeping = false;
        }
        if (request == Request::FadeIn)
            replayAtFadeIn = false;
    }
    if (!replay.empty())
        replayKept(pad, GST_BUFFER_PTS(buffer), std::move(replay));
    const GstClockTime at = streamTimeOf(pad, GST_BUFFER_PTS(buffer));
    std::lock_guard<std::mutex> guard(lock);
    switch (std::exchange(request, Request::None)) {
    case Request::FadeOut:
        startRamp(at, Level::FadingOut);
        dropKept();
        keeping = true;
        replayAtFadeIn = false;
        streamChangedSinceFadeOut_ = false;
        placed.notify_all();
        break;
    case Request::FadeIn:
        startRamp(at, Level::FadingIn);
        break;
    case Request::None:
        if (GST_CLOCK_TIME_IS_VALID(rampEnd) && at >= rampEnd) {
            if (level == Level::FadingOut)
                settle(Level::Silent);
            else if (level == Level::FadingIn)
                settle(Level::Unity);
        }
        break;
    }
    // Only what was faded was silenced.
    if (keeping && (level == Level::FadingOut || level == Level::Silent) &&
        (format == GST_AUDIO_FORMAT_S16 || format == GST_AUDIO_FORMAT_F32))
        keep(buffer);
    if (level != Level::Unity)
        applyGain(info, at);
    return GST_PAD_PROBE_OK;
}

// Held here, the buffer is copied by the fade before it is changed.
void Fader::keep(GstBuffer *buffer)
{
    if (keptDuration >= kKeptMax || !GST_BUFFER_DURATION_IS_VALID(buffer)) {
        keeping = false;
        dropKept();
        return;
    }
    kept.push_back(gst_buffer_ref(buffer));
    keptDuration += GST_BUFFER_DURATION(buffer);
}

void Fader::dropKept()
{
    for (GstBuffer *buffer : kept)
        gst_buffer_unref(buffer);
    kept.clear();
    keptDuration = 0;
}

// The kept samples go to the sink in a segment moved on so that the first of
// them plays where the resumed stream would have, and fade in from there;
// the resumed stream then follows them without a gap.
void Fader::replayKept(GstPad *pad, GstClockTime resumePts, std::vector<GstBuffer *> replay)
{
    GstEvent *sticky = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    const GstSegment *segment = nullptr;
    if (sticky)
        gst_event_parse_segment(sticky, &segment);
    const GstClockTime firstPts = GST_BUFFER_PTS(replay.front());
    const guint64 resumeRunning =
        segment ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, resumePts) : GST_CLOCK_TIME_NONE;
    const guint64 firstRunning =
        segment ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, firstPts) : GST_CLOCK_TIME_NONE;
    if (!GST_CLOCK_TIME_IS_VALID(resumeRunning) || !GST_CLOCK_TIME_IS_VALID(firstRunning) ||
        resumeRunning < firstRunning) {
        if (sticky)
            gst_event_unref(sticky);
        for (GstBuffer *buffer : replay)
            gst_buffer_unref(buffer);
        return;
    }
    GstSegment moved;
    gst_segment_copy_into(segment, &moved);
    gst_event_unref(sticky);
    moved.base += resumeRunning - firstRunning;
    gst_pad_send_event(pad, gst_event_new_segment(&moved));
    {
        std::lock_guard<std::mutex> guard(lock);
        request = Request::None;
        startRamp(streamTimeOf(pad, firstPts), Level::FadingIn);
    }
    replay.front() = gst_buffer_make_writable(replay.front());
    GST_BUFFER_FLAG_SET(replay.front(), GST_BUFFER_FLAG_DISCONT);
    for (std::size_t i = 0; i < replay.size(); ++i) {
        if (gst_pad_chain(pad, replay[i]) != GST_FLOW_OK) {
            for (std::size_t rest = i + 1; rest < replay.size(); ++rest)
                gst_buffer_unref(replay[rest]);
            break;
        }
    }
}

void Fader::startRamp(GstClockTime streamTime, Level fading)
{
    level = fading;
    rampEnd = streamTime + kFadeTime;
    untouched.store(false, std::memory_order_release);
}

// Unity leaves the ramp's end behind; silence keeps it, for fadedFrom.
void Fader::settle(Level settled)
{
    level = settled;
    if (settled == Level::Unity)
        rampEnd = GST_CLOCK_TIME_NONE;
    untouched.store(settled == Level::Unity && request == Request::None, std::memory_order_release);
}

double Fader::gainAt(GstClockTime streamTime) const
{
    if (level == Level::Silent)
        return 0.0;
    const double start = double(rampEnd) - double(kFadeTime);
    const double done = std::clamp((double(streamTime) - start) / double(kFadeTime), 0.0, 1.0);
    return level == Level::FadingOut ? 1.0 - done : done;
}

void Fader::applyGain(GstPadProbeInfo *info, GstClockTime streamTime)
{
    if (format != GST_AUDIO_FORMAT_S16 && format != GST_AUDIO_FORMAT_F32)
        return;
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE))
        return;
    if (format == GST_AUDIO_FORMAT_S16)
        scale(reinterpret_cast<gint16 *>(map.data), map.size / (sizeof(gint16) * gsize(channels)), streamTime);
    else
        scale(reinterpret_cast<float *>(map.data), map.size / (sizeof(float) * gsize(channels)), streamTime);
    gst_buffer_unmap(buffer, &map);
}

template <typename Sample> void Fader::scale(Sample *samples, gsize frames, GstClockTime streamTime) const
{
    for (gsize i = 0; i < frames; ++i) {
        const double gain = gainAt(streamTime + gst_util_uint64_scale_int(i, GST_SECOND, rate));
        for (Sample *sample = samples + i * gsize(channels), *end = sample + channels; sample < end; ++sample) {
            if constexpr (std::is_integral_v<Sample>)
                *sample = Sample(std::lround(*sample * gain));
            else
                *sample = Sample(*sample * gain);
        }
    }
}

void Fader::fadeOut(GstElement *pipeline)
{
    GstClockTime end = GST_CLOCK_TIME_NONE;
    {
        std::unique_lock<std::mutex> guard(lock);
        streamChangedSinceFadeOut_ = false;
        if (!input || level == Level::Silent || level == Level::FadingOut || !soundFlows())
            return;
        request = Request::FadeOut;
        untouched.store(false, std::memory_order_release);
        if (!placed.wait_for(guard, kPlaceTimeout, [this] { return request == Request::None; })) {
            // Nothing flows (the file's end has been handed on): nothing to fade.
            request = Request::None;
            settle(level);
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
bool Fader::soundFlows() const { return gst_pad_has_current_caps(input); }

GstClockTime Fader::fadedFrom()
{
    std::lock_guard<std::mutex> guard(lock);
    if ((level != Level::Silent && level != Level::FadingOut) || !GST_CLOCK_TIME_IS_VALID(rampEnd) ||
        rampEnd < kFadeTime)
        return GST_CLOCK_TIME_NONE;
    return rampEnd - kFadeTime;
}

bool Fader::streamChangedSinceFadeOut()
{
    std::lock_guard<std::mutex> guard(lock);
    return streamChangedSinceFadeOut_;
}

void Fader::replaySilencedAtFadeIn()
{
    std::lock_guard<std::mutex> guard(lock);
    replayAtFadeIn = true;
}

void Fader::fadeInNext()
{
    std::lock_guard<std::mutex> guard(lock);
    if (level == Level::Silent || level == Level::FadingOut) {
        request = Request::FadeIn;
        untouched.store(false, std::memory_order_release);
    }
}

void Fader::fadeInAfterFlush(bool armed)
{
    std::lock_guard<std::mutex> guard(lock);
    fadeInAtFlush = armed;
}

void Fader::forgetFadeStart()
{
    std::lock_guard<std::mutex> guard(lock);
    if (level != Level::Silent && level != Level::FadingOut)
        return;
    // The fade out was heard before the seek: what follows is silent until
    // a fade in.
    settle(Level::Silent);
    rampEnd = GST_CLOCK_TIME_NONE;
}

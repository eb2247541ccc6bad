#include "MidiRendering.h"

#include "MidiLoudness.h"
#include "MidiSynth.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// The decoder writes 32-bit float stereo at 44.1 kHz, whatever the file.
constexpr int kRate = 44100;
constexpr int kChannels = 2;

// A peak above this is turned down at once and let back up slowly, so a
// full-velocity chord of many voices stays below full scale.
constexpr float kCeiling = 0.891f; // -1 dBFS
// The limiter's recovery: about 80 ms back to unity.
const float kRelease = 1.0f - std::exp(-1.0f / (0.08f * kRate));
// A gain this close to unity (-0.00001 dB) counts as unity.
constexpr float kUnityNear = 0.999999f;

// The ring-out is rendered in steps and ends at the first step quieter
// than this, or at kMidiTailMax.
constexpr float kTailSilence = 0.001f; // -60 dBFS
constexpr GstClockTime kTailStep = 20 * GST_MSECOND;

// The first sound waits at most this long, from the measure's start, for a
// first estimate of the file's loudness.
constexpr std::chrono::milliseconds kFirstEstimateBudget{80};
// As the measure goes on, the gain follows its estimate this slowly, so a
// correction is not heard as a jump.
constexpr float kGainSlewDbPerSecond = 6.0f;
// Where the parser's file is kept on its decoder.
constexpr const char *kMidiFileKey = "player-midi-file";

struct MidiState {
    // The file's loudness, being measured; none when it cannot be.
    std::shared_ptr<MidiLoudness> loudness;
    // Touched only by the streaming thread, apart from creation.
    bool gainChosen = false;
    float fileGain = 1.0f;
    float limiterGain = 1.0f;
    GstClockTime lastInputPts = GST_CLOCK_TIME_NONE;
    float lastOutputPeak = 0.0f;
};

using SharedState = std::shared_ptr<MidiState>;

// Each probe holds the state, so it lives as long as the last of its pads.
gpointer shareState(const SharedState &state) { return new SharedState(state); }
void releaseState(gpointer data) { delete static_cast<SharedState *>(data); }
MidiState *stateOf(gpointer data) { return static_cast<SharedState *>(data)->get(); }

// The gain a buffer ends at: the file's estimate, approached at the slew
// rate once sound has begun; the first buffer waits for a first estimate.
float nextFileGain(MidiState *state, gsize frames)
{
    if (!state->loudness)
        return 1.0f;
    if (!state->gainChosen) {
        state->loudness->waitForFirstEstimate(kFirstEstimateBudget);
        state->gainChosen = true;
        state->fileGain = state->loudness->gain();
        return state->fileGain;
    }
    const float step = kGainSlewDbPerSecond * float(frames) / kRate;
    const float fromDb = 20.0f * std::log10(state->fileGain);
    const float toDb = 20.0f * std::log10(state->loudness->gain());
    return std::pow(10.0f, std::clamp(toDb, fromDb - step, fromDb + step) / 20.0f);
}

// Brings the synthesiser's output to the file's loudness, then turns it
// down where it would pass the ceiling; the limiter's gain drops on the
// sample that needs it, so nothing is ever clipped.
GstPadProbeReturn shape(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    MidiState *state = stateOf(data);
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE))
        return GST_PAD_PROBE_OK;
    auto *samples = reinterpret_cast<float *>(map.data);
    const gsize frames = map.size / (sizeof(float) * kChannels);
    // The first buffer starts at its gain; later ones ramp from the last.
    const float begin = state->gainChosen ? state->fileGain : 0.0f;
    const float toGain = nextFileGain(state, frames);
    const float fromGain = begin > 0.0f ? begin : toGain;
    float gain = state->limiterGain;
    float peak = 0.0f;
    for (gsize i = 0; i < frames; ++i) {
        float *frame = samples + i * kChannels;
        const float fileGain = fromGain + (toGain - fromGain) * float(i + 1) / float(frames);
        frame[0] *= fileGain;
        frame[1] *= fileGain;
        const float level = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
        gain += (1.0f - gain) * kRelease;
        if (level * gain > kCeiling)
            gain = kCeiling / level;
        frame[0] *= gain;
        frame[1] *= gain;
        peak = std::max(peak, level * gain);
    }
    state->fileGain = toGain;
    // The recovery creeps toward unity without reaching it in floats.
    state->limiterGain = gain > kUnityNear ? 1.0f : gain;
    state->lastOutputPeak = peak;
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

// The decoder renders only up to the time of the event it is given, and
// renders nothing at the end, so the release and reverb of the last notes
// would be cut off. Before the end passes, it is given empty MIDI ticks
// further on until the sound has died away.
GstPadProbeReturn onInput(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    MidiState *state = stateOf(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (GST_BUFFER_PTS_IS_VALID(buffer))
            state->lastInputPts = GST_BUFFER_PTS(buffer);
        return GST_PAD_PROBE_OK;
    }
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        state->lastInputPts = GST_CLOCK_TIME_NONE;
        state->limiterGain = 1.0f;
    }
    if (GST_EVENT_TYPE(event) != GST_EVENT_EOS || !GST_CLOCK_TIME_IS_VALID(state->lastInputPts))
        return GST_PAD_PROBE_OK;
    const GstClockTime lastEvent = state->lastInputPts;
    for (GstClockTime tail = kTailStep; tail <= kMidiTailMax; tail += kTailStep) {
        static const guint8 kTick = 0xF9;
        GstBuffer *tick = gst_buffer_new_memdup(&kTick, 1);
        GST_BUFFER_PTS(tick) = lastEvent + tail;
        state->lastOutputPeak = 1.0f;
        if (gst_pad_chain(pad, tick) != GST_FLOW_OK)
            break;
        if (state->lastOutputPeak < kTailSilence)
            break;
    }
    return GST_PAD_PROBE_OK;
}

// The length the file reports, and the segment it plays in, take in the
// longest ring-out; the end itself comes when the sound has died away.
GstPadProbeReturn lengthenDuration(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_DURATION)
        return GST_PAD_PROBE_OK;
    GstFormat format;
    gint64 duration = -1;
    gst_query_parse_duration(query, &format, &duration);
    // Saturated: a length near the clock's end must not wrap.
    if (format == GST_FORMAT_TIME && duration > 0)
        gst_query_set_duration(query, format, duration > G_MAXINT64 - gint64(kMidiTailMax)
                                                  ? G_MAXINT64
                                                  : duration + gint64(kMidiTailMax));
    return GST_PAD_PROBE_OK;
}

// GStreamer 1.22's MIDI parser answers every length question in time,
// whatever unit it was asked in, which GStreamer reports as a critical
// misuse (playbin asks in other units at a join). Asked in another unit, the
// question is refused before it reaches the parser.
GstPadProbeReturn refuseUntimedDuration(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_DURATION)
        return GST_PAD_PROBE_OK;
    GstFormat format;
    gst_query_parse_duration(query, &format, nullptr);
    return format == GST_FORMAT_TIME ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

GstPadProbeReturn lengthenSegment(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
        return GST_PAD_PROBE_OK;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    if (segment->format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(segment->stop))
        return GST_PAD_PROBE_OK;
    GstSegment longer;
    gst_segment_copy_into(segment, &longer);
    longer.stop += kMidiTailMax;
    if (GST_CLOCK_TIME_IS_VALID(longer.duration))
        longer.duration += kMidiTailMax;
    GstEvent *replaced = gst_event_new_segment(&longer);
    gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replaced;
    return GST_PAD_PROBE_OK;
}

// Each buffer the parser reads: pulled (at its offset) or pushed (in turn,
// afresh from each stream's start).
GstPadProbeReturn keepRead(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *file = static_cast<GByteArray *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START)
            g_byte_array_set_size(file, 0);
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_PULL) && GST_PAD_PROBE_INFO_OFFSET(info) <= file->len)
        g_byte_array_set_size(file, guint(GST_PAD_PROBE_INFO_OFFSET(info)));
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        g_byte_array_append(file, map.data, guint(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

void releaseFile(gpointer file) { g_byte_array_unref(static_cast<GByteArray *>(file)); }

} // namespace

void keepMidiFile(GstElement *midiparse, GstBin *decoder)
{
    GstPad *sink = gst_element_get_static_pad(midiparse, "sink");
    if (!sink)
        return;
    GByteArray *file = g_byte_array_new();
    g_object_set_data_full(G_OBJECT(decoder), kMidiFileKey, g_byte_array_ref(file), releaseFile);
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      keepRead, file, releaseFile);
    gst_object_unref(sink);
}

void measureMidiLoudnessAhead(const QByteArray &path)
{
    MidiLoudness::measureAhead(path);
}

void fixMidiRendering(GstElement *synth, GstBin *decoder)
{
    g_object_set(synth, kMidiSynthGainProperty, kMidiSynthGain, nullptr);
    GstPad *sink = gst_element_get_static_pad(synth, "sink");
    GstPad *src = gst_element_get_static_pad(synth, "src");
    if (!sink || !src) {
        if (sink)
            gst_object_unref(sink);
        if (src)
            gst_object_unref(src);
        return;
    }
    const SharedState state = std::make_shared<MidiState>();
    // The parser has read the whole file by the time it asks for a
    // synthesiser.
    if (auto *file = static_cast<GByteArray *>(g_object_get_data(G_OBJECT(decoder), kMidiFileKey));
        file && file->len > 0) {
        GBytes *bytes = g_bytes_new(file->data, file->len);
        state->loudness = MidiLoudness::of(bytes);
        g_bytes_unref(bytes);
    }
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, shape, shareState(state), releaseState);
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                            GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      onInput, shareState(state), releaseState);
    gst_pad_add_probe(src, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PUSH),
                      refuseUntimedDuration, nullptr, nullptr);
    gst_pad_add_probe(src, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PULL),
                      lengthenDuration, nullptr, nullptr);
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, lengthenSegment, nullptr, nullptr);
    gst_object_unref(sink);
    gst_object_unref(src);
}

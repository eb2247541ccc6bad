/*
 * Lets notes that began before a seek target, and are still held there, sound from the target on.
 * A flush stop arms the probe on the synthesiser's sink pad. Buffers before the segment's start
 * then only update the table of held notes or pass restamped, and the first one at or past it
 * triggers the strike: the held notes are chained into the same pad before that buffer goes on.
 * The lock guards the state shared by the flush and buffer paths.
 */
#include "MidiSeek.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kChannels = 16;
constexpr int kKeys = 128;

struct SeekState {
    std::mutex lock;
    // Velocity of each note held before the target; 0: none.
    std::array<std::uint8_t, kChannels * kKeys> held{};
    // The target was reached (or no seek is under way): all passes as it is.
    bool reached = true;
    // The probe itself hands the held notes on.
    bool striking = false;
};

// Gives 0 without a segment in time format, which onInput takes as nothing to strike.
GstClockTime segmentStart(GstPad *pad)
{
    GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event)
        return 0;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const GstClockTime start = segment->format == GST_FORMAT_TIME ? segment->start : 0;
    gst_event_unref(event);
    return start;
}

GstBuffer *eventAt(GstClockTime pts, std::vector<guint8> bytes)
{
    GstBuffer *buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = pts;
    return buffer;
}

// What comes before the target: notes are only noted, ticks dropped, and the
// rest stamped with the target's time. True to pass the buffer on.
bool takeBeforeTarget(SeekState &state, GstBuffer *buffer, GstClockTime target, GstPadProbeInfo *info)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const guint8 status = map.size > 0 ? map.data[0] : 0;
    const guint8 p1 = map.size > 1 ? map.data[1] & 0x7F : 0;
    const guint8 p2 = map.size > 2 ? map.data[2] & 0x7F : 0;
    gst_buffer_unmap(buffer, &map);
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x90:
        // A note-on with velocity 0 is a note-off, and storing that 0 clears the entry just the
        // same.
        state.held[std::size_t(channel * kKeys + p1)] = p2;
        return false;
    case 0x80:
        state.held[std::size_t(channel * kKeys + p1)] = 0;
        return false;
    // Key pressure bears on a note that is not sounding yet, so it is dropped.
    case 0xA0:
        return false;
    case 0xB0:
        // All sound off, all notes off.
        if (p1 == 120 || p1 >= 123)
            std::fill_n(state.held.begin() + channel * kKeys, kKeys, 0);
        break;
    case 0xF0:
        if (status == 0xF9)
            return false;
        // As a live message 0xFF is a system reset, which ends every note; it is still passed on.
        if (status == 0xFF)
            state.held.fill(0);
        break;
    default:
        break;
    }
    // This may return a copy and give up the old reference, so info must be pointed at the result.
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = target;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return true;
}

GstPadProbeReturn onInput(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto &state = *static_cast<SeekState *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
            const std::lock_guard guard(state.lock);
            state.held.fill(0);
            state.reached = false;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    std::vector<std::vector<guint8>> strike;
    GstClockTime target = 0;
    {
        const std::lock_guard guard(state.lock);
        // The struck notes come back through this probe and must pass untouched.
        if (state.reached || state.striking || !GST_BUFFER_PTS_IS_VALID(buffer))
            return GST_PAD_PROBE_OK;
        target = segmentStart(pad);
        if (GST_BUFFER_PTS(buffer) < target)
            return takeBeforeTarget(state, buffer, target, info) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
        state.reached = true;
        // Nothing can come before time 0, so no note is held.
        if (target == 0)
            return GST_PAD_PROBE_OK;
        // A tick first, so the synthesiser's time starts at the target.
        strike.push_back({0xF9});
        for (int i = 0; i < kChannels * kKeys; ++i) {
            // Entry 316 is channel 2, key 60 (2 * 128 + 60), and becomes 0x92, 60 and its
            // velocity.
            if (state.held[std::size_t(i)])
                strike.push_back({guint8(0x90 | (i / kKeys)), guint8(i % kKeys), state.held[std::size_t(i)]});
        }
        state.held.fill(0);
        // Should a flush stop clear reached during the strike, this still keeps the struck notes
        // from being recorded as held.
        state.striking = true;
    }
    // Chained with the lock released: each call enters this probe again on the same thread, and
    // the mutex is not recursive.
    for (std::vector<guint8> &bytes : strike) {
        if (gst_pad_chain(pad, eventAt(target, std::move(bytes))) != GST_FLOW_OK)
            break;
    }
    const std::lock_guard guard(state.lock);
    state.striking = false;
    return GST_PAD_PROBE_OK;
}

} // namespace

// Each call gives the pad a state of its own, which the probe owns and deletes when it is removed.
void strikeHeldNotesAtSeekTarget(GstElement *fluiddec)
{
    GstPad *sink = gst_element_get_static_pad(fluiddec, "sink");
    if (!sink)
        return;
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH), onInput,
                      new SeekState, [](gpointer data) { delete static_cast<SeekState *>(data); });
    gst_object_unref(sink);
}

/*
 * Turns timed MIDI events into sound on a synthesiser borrowed from the soundfont bank. An event's
 * timestamp says how much to render: chain() first has writeUntil() push the audio between the
 * previous event and this one, then play() applies the event, so it colours what comes after it.
 * changeState() borrows and returns the synthesiser; renew() swaps it for a fresh one on a flush
 * or a replay. The streaming code uses the synthesiser without the lock, while gainLock covers
 * changes of the pointer and gain against the property functions. registerMidiSynth() puts the
 * element in GStreamer's registry.
 */
#include "MidiSynth.h"

#include "SoundFontBank.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <fluidsynth.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// Eight bytes a frame, so the largest piece of 8192 frames is 65536 bytes, about 186 ms of sound.
constexpr gsize kBytesPerFrame = sizeof(float) * kChannels;
// A long rest between events is written in pieces of this many frames, so
// a minute's silence is not one buffer of 21 MB.
constexpr guint64 kLargestBufferFrames = 8192;
constexpr double kDefaultGain = 0.2;

#define OUTPUT_CAPS                                                                                                  \
    "audio/x-raw, format = (string) " GST_AUDIO_NE(F32) ", rate = (int) 44100, channels = (int) 2, "                 \
                                                        "layout = (string) interleaved"

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-midi-event"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(OUTPUT_CAPS));

// GObject allocates this zero-filled and runs no C++ constructors, so initInstance() sets the
// fields up by hand. The parent must stay the first member for the casts between the types to
// hold.
struct MidiSynth {
    GstElement parent;
    GstPad *sink;
    GstPad *src;
    // Lent by the bank from READY down to NULL; touched by the streaming
    // thread, and by state changes when it is stopped.
    fluid_synth_t *synth;
    // Guards gain against the property being set while a synthesiser is lent.
    std::mutex *gainLock;
    double gain;
    // Where the last event was, in time and in frames written.
    GstClockTime lastPts;
    // Counted from time zero of the timestamps, not from the first buffer pushed; it also gives
    // the buffers' offsets.
    guint64 lastFrame;
    // Stays set until writeUntil() next makes a buffer, which may be several events later.
    bool discont;
    // Whether the synthesiser has been given an event since it was taken.
    bool played;
};

struct MidiSynthClass {
    GstElementClass parent;
};

// GObject reserves property id 0, so numbering starts at 1.
enum { kPropGain = 1 };

GType midiSynthType();
MidiSynth *asSynth(gpointer object) { return reinterpret_cast<MidiSynth *>(object); }

GstElementClass *parentClass = nullptr;

// Makes the next timed event a new origin. Without this, a seek backwards would render nothing
// until the old time was passed, and one forwards would render the whole gap.
void forget(MidiSynth *self)
{
    self->lastPts = GST_CLOCK_TIME_NONE;
    self->lastFrame = 0;
}

// Writes the sound from the last event up to pts.
GstFlowReturn writeUntil(MidiSynth *self, GstClockTime pts, guint64 frame)
{
    GstFlowReturn result = GST_FLOW_OK;
    guint64 from = self->lastFrame;
    GstClockTime fromPts = self->lastPts;
    // Moved on before the loop, so the position stands at the new event even when a push fails and
    // the remaining pieces are dropped.
    self->lastPts = pts;
    self->lastFrame = frame;
    while (from < frame && result == GST_FLOW_OK) {
        const guint64 frames = std::min(frame - from, kLargestBufferFrames);
        // The last piece ends exactly at pts, so rounding in the earlier ones does not add up.
        // From 0 to 1 s there are 44100 frames: five pieces of 8192, each 185759637 ns, then 3140
        // frames that take the remaining 71201815 ns.
        const GstClockTime endPts =
            from + frames == frame ? pts : fromPts + gst_util_uint64_scale_int(frames, GST_SECOND, kRate);
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, frames * kBytesPerFrame, nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        // Left and right go into the same memory, starting at samples 0 and 1 and stepping by 2,
        // which interleaves them as the caps promise.
        fluid_synth_write_float(self->synth, int(frames), map.data, 0, kChannels, map.data, 1, kChannels);
        gst_buffer_unmap(buffer, &map);
        GST_BUFFER_PTS(buffer) = fromPts;
        GST_BUFFER_DTS(buffer) = fromPts;
        GST_BUFFER_DURATION(buffer) = endPts - fromPts;
        GST_BUFFER_OFFSET(buffer) = from;
        GST_BUFFER_OFFSET_END(buffer) = from + frames;
        if (self->discont) {
            GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
            self->discont = false;
        }
        // The push takes over the buffer whatever it returns, so it is not unreferenced here.
        result = gst_pad_push(self->src, buffer);
        from += frames;
        fromPts = endPts;
    }
    return result;
}

// One event, as the parser hands it: a status byte and its data.
void play(fluid_synth_t *synth, const guint8 *data, gsize size)
{
    if (size == 0)
        return;
    const guint8 status = data[0];
    const int channel = status & 0x0f;
    // A data byte that is absent reads as 0, and the mask keeps values within 0 to 127, so a short
    // event never reads past its end.
    const int first = size > 1 ? data[1] & 0x7f : 0;
    const int second = size > 2 ? data[2] & 0x7f : 0;
    switch (status & 0xf0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, first);
        break;
    case 0x90:
        // A velocity of 0 is a note-off in MIDI, and FluidSynth treats it as one.
        fluid_synth_noteon(synth, channel, first, second);
        break;
    case 0xa0:
        fluid_synth_key_pressure(synth, channel, first, second);
        break;
    case 0xb0:
        fluid_synth_cc(synth, channel, first, second);
        break;
    case 0xc0:
        fluid_synth_program_change(synth, channel, first);
        break;
    case 0xd0:
        fluid_synth_channel_pressure(synth, channel, first);
        break;
    case 0xe0:
        // The low seven bits come first: bytes 0x00 0x40 give 64 << 7 = 8192, the centre of the
        // 14-bit range, meaning no bend.
        fluid_synth_pitch_bend(synth, channel, (second << 7) | first);
        break;
    case 0xf0:
        if (status == 0xff)
            fluid_synth_system_reset(synth);
        else if ((status == 0xf0 || status == 0xf7) && size > 1)
            fluid_synth_sysex(synth, reinterpret_cast<const char *>(data + 1), int(size - 1), nullptr, nullptr,
                              nullptr, FALSE);
        // 0xf9, the parser's tick, only moves time on.
        break;
    default:
        break;
    }
}

// Owns the buffer and releases it on each way out. An event with no timestamp, or one not later
// than the last, is applied at once with no sound written first, so the notes of a chord start on
// the same frame.
GstFlowReturn chain(GstPad *, GstObject *parent, GstBuffer *buffer)
{
    MidiSynth *self = asSynth(parent);
    GstFlowReturn result = GST_FLOW_OK;
    if (!self->synth) {
        gst_buffer_unref(buffer);
        return GST_FLOW_FLUSHING;
    }
    if (GST_BUFFER_IS_DISCONT(buffer))
        self->discont = true;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (GST_CLOCK_TIME_IS_VALID(pts)) {
        // Worked out from the absolute time, not added up from gaps, so rounding cannot drift: 0.5
        // s is always frame 22050.
        const guint64 frame = gst_util_uint64_scale_int(pts, kRate, GST_SECOND);
        // The first timed event only marks where the sound starts; no silence is written ahead of
        // it.
        if (!GST_CLOCK_TIME_IS_VALID(self->lastPts)) {
            self->lastPts = pts;
            self->lastFrame = frame;
        } else if (pts > self->lastPts) {
            result = writeUntil(self, pts, frame);
        }
    }
    if (result == GST_FLOW_OK) {
        self->played = true;
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            play(self->synth, map.data, map.size);
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_buffer_unref(buffer);
    return result;
}

// Puts a new synthesiser in the place of the one lent; false when the bank
// has none to give.
bool renew(MidiSynth *self)
{
    // Taken outside the lock, so setting the gain need not wait for the bank. On failure the old
    // synthesiser stays in place, untouched.
    fluid_synth_t *fresh = soundfontbank::take(kDefaultGain);
    if (!fresh)
        return false;
    fluid_synth_t *old;
    {
        std::lock_guard<std::mutex> guard(*self->gainLock);
        fluid_synth_set_gain(fresh, float(self->gain));
        // Exchanged under the lock, so setProperty() cannot reach the old synthesiser once it is
        // on its way back to the bank.
        old = std::exchange(self->synth, fresh);
    }
    soundfontbank::giveBack(old);
    self->played = false;
    return true;
}

gboolean sinkEvent(GstPad *pad, GstObject *parent, GstEvent *event)
{
    MidiSynth *self = asSynth(parent);
    switch (GST_EVENT_TYPE(event)) {
    // The MIDI caps stop here; downstream is told the fixed audio format instead.
    case GST_EVENT_CAPS: {
        gst_event_unref(event);
        GstCaps *caps = gst_static_pad_template_get_caps(&srcTemplate);
        const gboolean pushed = gst_pad_push_event(self->src, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        return pushed;
    }
    // Flush-stop is serialised with the data, so chain() is not running while the synthesiser is
    // swapped.
    case GST_EVENT_FLUSH_STOP:
        // A seek starts on a new synthesiser: a reset one would ring on
        // with the reverb of the notes before.
        if (self->synth)
            renew(self);
        forget(self);
        break;
    default:
        break;
    }
    return gst_pad_event_default(pad, parent, event);
}

// Going up, the synthesiser must be ready before the parent class activates the pads; going down,
// it is returned only after the parent's change, when streaming has stopped.
GstStateChangeReturn changeState(GstElement *element, GstStateChange transition)
{
    MidiSynth *self = asSynth(element);
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
        double gain;
        {
            std::lock_guard<std::mutex> guard(*self->gainLock);
            gain = self->gain;
        }
        fluid_synth_t *synth = soundfontbank::take(gain);
        if (!synth)
            return GST_STATE_CHANGE_FAILURE;
        std::lock_guard<std::mutex> guard(*self->gainLock);
        self->synth = synth;
        // Set again because the property may have changed between reading the gain and storing the
        // pointer.
        fluid_synth_set_gain(synth, float(self->gain));
    }
    // A file replayed, or a render reused, starts on a new synthesiser:
    // none of what the last play left sounding or set is heard.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && self->played && !renew(self))
        return GST_STATE_CHANGE_FAILURE;
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        forget(self);
        self->discont = true;
    }
    const GstStateChangeReturn result = parentClass->change_state(element, transition);
    // The next synthesiser borrowed will be unplayed, so the first start after it need not swap
    // it.
    if (transition == GST_STATE_CHANGE_READY_TO_NULL)
        self->played = false;
    // A failed start returns the synthesiser too, since the element then stays in NULL and no
    // later step down would do it.
    if (transition == GST_STATE_CHANGE_READY_TO_NULL ||
        (transition == GST_STATE_CHANGE_NULL_TO_READY && result == GST_STATE_CHANGE_FAILURE)) {
        fluid_synth_t *synth;
        {
            std::lock_guard<std::mutex> guard(*self->gainLock);
            synth = self->synth;
            self->synth = nullptr;
        }
        soundfontbank::giveBack(synth);
    }
    return result;
}

// With no synthesiser lent, the value is just kept, and is applied when one is taken.
void setProperty(GObject *object, guint id, const GValue *value, GParamSpec *spec)
{
    MidiSynth *self = asSynth(object);
    if (id != kPropGain) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    std::lock_guard<std::mutex> guard(*self->gainLock);
    self->gain = g_value_get_double(value);
    if (self->synth)
        fluid_synth_set_gain(self->synth, float(self->gain));
}

void getProperty(GObject *object, guint id, GValue *value, GParamSpec *spec)
{
    MidiSynth *self = asSynth(object);
    if (id != kPropGain) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    std::lock_guard<std::mutex> guard(*self->gainLock);
    g_value_set_double(value, self->gain);
}

void finalize(GObject *object)
{
    MidiSynth *self = asSynth(object);
    soundfontbank::giveBack(self->synth);
    delete self->gainLock;
    // Last, because the parent's finalize ends the instance's life.
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

void initInstance(GTypeInstance *instance, gpointer)
{
    MidiSynth *self = asSynth(instance);
    self->sink = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sink, GST_DEBUG_FUNCPTR(chain));
    gst_pad_set_event_function(self->sink, GST_DEBUG_FUNCPTR(sinkEvent));
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    self->src = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_use_fixed_caps(self->src);
    gst_element_add_pad(GST_ELEMENT(self), self->src);
    self->synth = nullptr;
    self->gainLock = new std::mutex;
    self->gain = kDefaultGain;
    forget(self);
    self->discont = false;
    self->played = false;
}

void initClass(gpointer klass, gpointer)
{
    // Kept so that changeState() and finalize() can chain up to GstElement.
    parentClass = GST_ELEMENT_CLASS(g_type_class_peek_parent(klass));
    GObjectClass *objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    g_object_class_install_property(
        objectClass, kPropGain,
        g_param_spec_double(kMidiSynthGainProperty, "Synthesiser gain", "The synthesiser's master gain", 0.0,
                            10.0, kDefaultGain, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    GstElementClass *elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Player MIDI synthesiser", "Codec/Decoder/Audio",
                                          "Plays MIDI events from the process's shared soundfont", "Player");
    elementClass->change_state = changeState;
}

GType midiSynthType()
{
    static GType type = 0;
    static std::once_flag once;
    // GObject accepts a type name once per process, so concurrent first callers must share a
    // single registration.
    std::call_once(once, [] {
        const GTypeInfo info{sizeof(MidiSynthClass), nullptr, nullptr, initClass, nullptr, nullptr,
                             sizeof(MidiSynth), 0, initInstance, nullptr};
        type = g_type_register_static(GST_TYPE_ELEMENT, "PlayerMidiSynth", &info, GTypeFlags(0));
    });
    return type;
}

} // namespace

void registerMidiSynth()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The autoplugger tries higher ranks first, and this is one above the usual top rank.
        gst_element_register(nullptr, kMidiSynthFactory, GST_RANK_PRIMARY + 1, midiSynthType());
        // Never chosen again: it would load the font anew for every file.
        // Loaded first, since loading its plugin sets its rank afresh.
        if (GstPluginFeature *fluiddec = gst_registry_lookup_feature(gst_registry_get(), "fluiddec")) {
            // Loading may hand back a different feature object from the one looked up, so both are
            // ranked down, and each reference is released.
            if (GstPluginFeature *loaded = gst_plugin_feature_load(fluiddec)) {
                gst_plugin_feature_set_rank(loaded, GST_RANK_NONE);
                gst_object_unref(loaded);
            }
            gst_plugin_feature_set_rank(fluiddec, GST_RANK_NONE);
            gst_object_unref(fluiddec);
        }
        soundfontbank::startLoading();
    });
}

#include "ElementFixes.h"

#include "MidiRendering.h"
#include "MidiSeek.h"
#include "MidiSynth.h"
#include "Sinks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// GStreamer 1.22's wavparse, when it pulls from the file, reads a file whose
// odd-length data chunk ends the file (followed only by its pad byte) as
// empty and ends at once. Pushed the same bytes it plays them whole, so it is
// told that upstream can only push. Pushing costs its thread about 40 % more
// than pulling, so only the files that need it are pushed.
GstPadProbeReturn offerPushModeOnly(GstPad *, GstPadProbeInfo *info, gpointer pushWav)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_SCHEDULING || !static_cast<const std::atomic<bool> *>(pushWav)->load())
        return GST_PAD_PROBE_OK;
    gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEEKABLE, 1, -1, 0);
    gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
    return GST_PAD_PROBE_HANDLED;
}

// GStreamer 1.22's RIFF code takes the bytes of sound in an ADPCM block for
// its samples, so wavparse stamps mono ADPCM at about twice its true byte
// rate. The decoders take up each input buffer's stamp by default; with an
// unbounded tolerance they stamp from the samples they decode, which holds
// whatever the container, so the sound plays whole at its own speed.
constexpr const char *kAdpcmDecoders[] = {"adpcmdec", "avdec_adpcm_ima_wav", "avdec_adpcm_ms"};

void stampFromSampleCount(GstElement *decoder)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "tolerance"))
        g_object_set(decoder, "tolerance", gint64(G_MAXINT64), nullptr);
}

// GStreamer 1.22's AVI demuxer gives an uncompressed RGB picture stored top
// down (a negative height in its header, as ffmpeg writes rawvideo) a
// negative pixel aspect, which no element downstream accepts, so neither
// picture nor sound plays. The rows already come out the right way up; only
// the aspect's sign is wrong.
GstPadProbeReturn mendNegativeAspect(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    gint numerator = 0;
    gint denominator = 0;
    if (!caps || gst_caps_get_size(caps) == 0 ||
        !gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "pixel-aspect-ratio", &numerator,
                                    &denominator) ||
        (numerator >= 0 && denominator >= 0))
        return GST_PAD_PROBE_OK;
    GstCaps *mended = gst_caps_copy(caps);
    gst_caps_set_simple(mended, "pixel-aspect-ratio", GST_TYPE_FRACTION, std::abs(numerator), std::abs(denominator),
                        nullptr);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(mended);
    gst_caps_unref(mended);
    return GST_PAD_PROBE_OK;
}

void onDemuxedPad(GstElement *, GstPad *pad, gpointer)
{
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, mendNegativeAspect, nullptr, nullptr);
}

void onElementAdded(GstBin *, GstBin *holder, GstElement *element, gpointer pushWav)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const char *factoryName = GST_OBJECT_NAME(factory);
    if (std::strcmp(factoryName, kMidiSynthFactory) == 0) {
        fixMidiRendering(element, holder);
        strikeHeldNotesAtSeekTarget(element);
        return;
    }
    if (std::strcmp(factoryName, "uridecodebin") == 0) {
        nameStreamsAfterFile(element);
        return;
    }
    if (std::strcmp(factoryName, "avidemux") == 0) {
        g_signal_connect(element, "pad-added", G_CALLBACK(onDemuxedPad), nullptr);
        return;
    }
    if (std::strcmp(factoryName, "midiparse") == 0) {
        keepMidiFile(element, holder);
        return;
    }
    if (std::any_of(std::begin(kAdpcmDecoders), std::end(kAdpcmDecoders),
                    [&](const char *name) { return std::strcmp(factoryName, name) == 0; })) {
        stampFromSampleCount(element);
        return;
    }
    if (std::strcmp(factoryName, "wavparse") != 0)
        return;
    GstPad *sink = gst_element_get_static_pad(element, "sink");
    if (!sink)
        return;
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PUSH),
                      offerPushModeOnly, pushWav, nullptr);
    gst_object_unref(sink);
}

} // namespace

void fixElementsAsAdded(GstElement *playbin, const std::atomic<bool> *pushWav)
{
    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(onElementAdded),
                     const_cast<std::atomic<bool> *>(pushWav));
}

#include "ElementFixes.h"

#include "MidiRendering.h"
#include "MidiSynth.h"
#include "Sinks.h"

#include <algorithm>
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

void onElementAdded(GstBin *, GstBin *holder, GstElement *element, gpointer pushWav)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const char *factoryName = GST_OBJECT_NAME(factory);
    if (std::strcmp(factoryName, kMidiSynthFactory) == 0) {
        fixMidiRendering(element, holder);
        return;
    }
    if (std::strcmp(factoryName, "uridecodebin") == 0) {
        nameStreamsAfterFile(element);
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

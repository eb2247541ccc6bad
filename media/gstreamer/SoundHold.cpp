#include "SoundHold.h"

#include <utility>

namespace {

// Blocks the streaming thread at the first event or buffer; a flush (a
// seek, or the pipeline going down) lets it go.
GstPadProbeReturn keepBlocked(GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_OK; }

// Whether element, or every sink within it when it is a bin, waits for
// preroll in a change to PAUSED.
void setAsync(GstElement *element, gboolean async)
{
    if (!GST_IS_BIN(element)) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "async"))
            g_object_set(element, "async", async, nullptr);
        return;
    }
    GstIterator *sinks = gst_bin_iterate_sinks(GST_BIN(element));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
        setAsync(GST_ELEMENT(g_value_get_object(&item)), async);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(sinks);
}

} // namespace

void SoundHold::hold(GstElement *output, GstElement *audioSink)
{
    release();
    pad = gst_element_get_static_pad(output, "sink");
    if (!pad)
        return;
    sink = GST_ELEMENT(gst_object_ref(audioSink));
    setAsync(sink, FALSE);
    probe = gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM),
                              &keepBlocked, nullptr, nullptr);
}

void SoundHold::release()
{
    if (!pad)
        return;
    setAsync(sink, TRUE);
    gst_pad_remove_probe(pad, probe);
    gst_object_unref(std::exchange(pad, nullptr));
    gst_object_unref(std::exchange(sink, nullptr));
    probe = 0;
}

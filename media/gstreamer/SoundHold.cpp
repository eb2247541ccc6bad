#include "SoundHold.h"

#include <utility>

namespace {

// Blocks the streaming thread at the first event or buffer; a flush (a
// seek, or the pipeline going down) lets it go.
GstPadProbeReturn keepBlocked(GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_OK; }

} // namespace

void SoundHold::hold(GstElement *output, GstElement *audioSink)
{
    release();
    pad = gst_element_get_static_pad(output, "sink");
    if (!pad)
        return;
    sink = GST_ELEMENT(gst_object_ref(audioSink));
    g_object_set(sink, "async", FALSE, nullptr);
    probe = gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM),
                              &keepBlocked, nullptr, nullptr);
}

void SoundHold::release()
{
    if (!pad)
        return;
    g_object_set(sink, "async", TRUE, nullptr);
    gst_pad_remove_probe(pad, probe);
    gst_object_unref(std::exchange(pad, nullptr));
    gst_object_unref(std::exchange(sink, nullptr));
    probe = 0;
}

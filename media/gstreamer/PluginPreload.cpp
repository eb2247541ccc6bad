/*
 * Looks up each element by name in GStreamer's registry and loads the plugin behind it, passing
 * over names not installed; gst_init must have run first.
 */
#include "PluginPreload.h"

#include <gst/gst.h>

#include <initializer_list>

void preloadPlugins()
{
    for (const char *name : {"typefind", "wavparse", "audioconvert", "audioresample", "midiparse", "fluiddec",
                             "avidemux", "pulsesink", "autovideosink"}) {
        if (GstPluginFeature *feature = gst_registry_lookup_feature(gst_registry_get(), name)) {
            if (GstPluginFeature *loaded = gst_plugin_feature_load(feature))
                gst_object_unref(loaded);
            gst_object_unref(feature);
        }
    }
}

#include "PluginPreload.h"

#include "MidiSynth.h"

#include <gst/gst.h>

#include <initializer_list>

void preloadPlugins()
{
    for (const char *name : {"typefind", "wavparse", "audioconvert", "audioresample", "midiparse", "avidemux",
                             "pulsesink", "autovideosink"}) {
        if (GstPluginFeature *feature = gst_registry_lookup_feature(gst_registry_get(), name)) {
            if (GstPluginFeature *loaded = gst_plugin_feature_load(feature))
                gst_object_unref(loaded);
            gst_object_unref(feature);
        }
    }
    // Also starts loading the soundfont, so the first MIDI file finds it.
    registerMidiSynth();
}

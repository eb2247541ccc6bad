#pragma once

#include <gst/gst.h>

// Fixes for GStreamer 1.22 elements, applied as playbin adds them: WAV
// parsing in push mode, and ADPCM stamped from its samples.
void fixElementsAsAdded(GstElement *playbin);

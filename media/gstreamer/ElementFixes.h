#pragma once

#include <gst/gst.h>

// Fixes for GStreamer 1.22 elements, applied as playbin adds them: WAV
// parsing in push mode, ADPCM stamped from its samples, and MIDI's
// loudness and endings.
void fixElementsAsAdded(GstElement *playbin);

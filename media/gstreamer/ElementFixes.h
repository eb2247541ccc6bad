#pragma once

#include <gst/gst.h>

#include <atomic>

// Fixes for GStreamer 1.22 elements, applied as playbin adds them: WAV
// parsing in push mode while pushWav holds (read as the parser starts, so
// it is set for the file about to be read), ADPCM stamped from its samples,
// a top-down RGB AVI's pixel aspect, and MIDI's loudness and endings. pushWav outlives playbin.
void fixElementsAsAdded(GstElement *playbin, const std::atomic<bool> *pushWav);

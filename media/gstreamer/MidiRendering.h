#pragma once

#include <gst/gst.h>

// How MIDI sounds: the synthesiser's loudness, a limiter that keeps full
// chords from clipping, and the ring-out of the last notes. Applied to each
// fluiddec as playbin adds it.
void fixMidiRendering(GstElement *fluiddec);

// The synthesiser's gain, and the longest ring-out added after a file's last
// event (the length the file reports includes it).
inline constexpr double kMidiSynthGain = 1.5;
inline constexpr GstClockTime kMidiTailMax = GST_SECOND;

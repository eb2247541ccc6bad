#pragma once

#include <gst/gst.h>

// After a seek, the MIDI parser plays the file again from its start, stamped
// as written, and leaves what comes before the target for the sink to clip:
// the synthesiser would first render, unheard, all of the file up to there.
// On the way into the synthesiser, what comes before the target is cut to
// what sets the channels up (programs, controllers, bends), stamped with the
// target's time, and the notes still held at the target are struck there; so
// a seek sounds at once, wherever it goes.
void strikeHeldNotesAtSeekTarget(GstElement *fluiddec);

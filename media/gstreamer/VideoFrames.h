#pragma once

#include "VideoOutput.h"

#include <gst/gst.h>

// The picture's sink, given to playbin: each frame is converted to the
// window's pixel format and scaled to the size the window asks (in device
// pixels, so it is drawn at the screen's scale), then handed to the output
// as the sink renders it, in time with the sound. The window draws it as it
// is; the streaming thread does the conversion.
//
// The sink is a bin of the class "Sink/Video": closing the window while the
// video plays posts its "resource not found" error, the one a closed window
// of a video sink posts, so the file ends quietly. Back in READY (the file closed, failed
// or replaced) it withdraws its picture.
//
// Returns a new reference (not floating); output must outlive the sink's
// frames (it is told withdraw before the sink stops).
GstElement *makePictureSink(VideoOutput *output);

#pragma once

#include <gst/gst.h>

// Has GStreamer call callback at the tracing hook named ("element-new",
// "element-change-state-pre", ... with that hook's arguments) from now on, so
// a test can see or steer what happens inside a pipeline it did not build.
// Starts GStreamer first; a hook and callback asked for again are added once.
void addGstHook(const char *hook, GCallback callback);

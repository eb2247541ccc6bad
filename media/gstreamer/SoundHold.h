#pragma once

#include <gst/gst.h>

// Keeps the sound of a file opened ahead of its turn from its audio sink
// until it plays. A sink that prerolled opens its stream on the sound
// server, and the stream's clock runs from then on, corked or not: the
// file's first sample would be placed as late after its start as the file
// waited. Held back, the sink neither prerolls nor opens its stream; the
// rest of the file (its picture included) prerolls as ever.
class SoundHold {
public:
    SoundHold() = default;
    SoundHold(const SoundHold &) = delete;
    SoundHold &operator=(const SoundHold &) = delete;
    ~SoundHold() { release(); }

    // Before the pipeline goes to PAUSED: holds what reaches output, the
    // element playbin sends the sound to, and lets the pipeline preroll
    // without sink, the sink within it.
    void hold(GstElement *output, GstElement *sink);
    // Once PLAYING is asked: the sound flows, and the sink prerolls again at
    // every pause, as any does. Nothing when nothing is held.
    void release();

private:
    GstPad *pad = nullptr;
    gulong probe = 0;
    GstElement *sink = nullptr;
};

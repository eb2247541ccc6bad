#pragma once

#include <gst/gst.h>

// Errors that tell of a sink rather than of the file.

// The error a video sink posts when the user closes its picture window
// ("Output window was closed", "Quit requested").
bool isPictureWindowClosed(GstMessage *error);

// An error of the sound output: from the audio sink element of the pipeline
// (set alone or within a bin), not from the file.
bool isFromAudioSink(GstMessage *error, GstElement *playbin);

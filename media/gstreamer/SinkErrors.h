#pragma once

#include <QString>

#include <gst/gst.h>

// Errors that tell of a sink rather than of the file.

// The error a video sink posts when the user closes its picture window
// ("Output window was closed", "Quit requested").
bool isPictureWindowClosed(GstMessage *error);

// An error of the sound output: from the audio sink element of the pipeline
// (set alone or within a bin), not from the file.
bool isFromAudioSink(GstMessage *error, GstElement *playbin);

// What the user is told when the sound output fails under a file (the sound
// server killed, stopped or restarted, the device gone): in the player's
// words, with the server's own reason in brackets, and no file named, since
// every file would fail the same way.
QString soundOutputLostText(GstMessage *error);

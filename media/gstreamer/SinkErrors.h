#pragma once

#include <gst/gst.h>

// Errors that tell of a sink rather than of the file.

// The error a video sink posts when the user closes its picture window
// ("Output window was closed", "Quit requested").
bool isPictureWindowClosed(GstMessage *error);

#pragma once

#include <QString>

#include <gst/gst.h>

// Where sound and picture go.

// A sink built from a bin description ("fakesink sync=true"); raises
// PlayerError when it cannot be built.
GstElement *sinkFromDescription(const QString &description);
// The desktop's sound output, readied; raises PlayerError when none opens.
GstElement *openDesktopAudioSink();
// Keeps autovideosink from video sinks that cannot serve a desktop window.
void excludeUnsafeVideoSinks();

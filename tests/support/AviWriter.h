#pragma once

#include <QString>

// Kept apart from the other test media: it is the one writer that needs
// GStreamer, so only the tests that link the media module link it.
namespace testmedia {

// A small AVI with a test picture (MJPEG) and a tone (PCM), written through
// a GStreamer pipeline.
void writeAvi(const QString &path, int durationMs);

} // namespace testmedia

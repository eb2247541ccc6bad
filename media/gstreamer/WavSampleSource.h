#pragma once

#include <QByteArray>

#include <gst/gst.h>

// The source playbin is given for a WAV whose data chunk is larger than
// GStreamer 1.22's WAV parser reads (2 GiB - 1 bytes): it serves the data
// chunk's bytes alone, as far as the WAV checks found them, through
// GStreamer's raw audio parser set to the fmt chunk's figures. Nothing of the
// sound is read to open it; a seek (a resume, a replay) goes to its byte at
// once, and the file joins others as any WAV does.

// Makes the source's URI scheme known to GStreamer; after gst_init.
void registerWavSampleSource();

// The URI that plays the file at fileUri (its file:// URI) through the source.
QByteArray wavSamplesUri(const QByteArray &fileUri);

// The file name behind a file:// URI or one of the source's; null for
// neither. The caller frees it with g_free.
gchar *fileNameOfUri(const gchar *uri);

#pragma once

#include <QString>

#include <gst/gst.h>

// Where sound and picture go.

// A sink built from a bin description ("fakesink sync=true"); raises
// PlayerError when it cannot be built.
GstElement *sinkFromDescription(const QString &description);
// What a stream plays, as the sound server's mixer shows it.
enum class MediaRole { Music, Video };

// After a flushing seek, the desktop sink's first samples are not heard for
// most of its buffer's length (measured through a recorded PulseAudio null
// sink: 47 ms with a buffer of 60 ms in chunks of 20 ms; with the chunks of
// 10 ms this sink is given, a pause and resume gone back this much heard
// 1.5 s of a file as 1.5002 s, on PulseAudio and on PipeWire).
inline constexpr GstClockTime kDesktopSinkSeekLoss = 47 * GST_MSECOND;

// The desktop's sound output, readied, named "Player" with the player's icon
// and the role; raises PlayerError when none opens.
GstElement *openDesktopAudioSink(MediaRole role);
// The samples the sound server is sent, one format for as long as a sink
// lives: 16-bit (CD audio), or float (a synthesiser's own output); or each
// file's own, for a stream no other file joins (a video's sound).
enum class OutputFormat { Integer16, Float32, AsTheFile };
// The sink behind a converter to that format, as one bin to give playbin
// (the sink itself for AsTheFile). Takes the caller's reference to sink; what
// is returned has one of its own.
GstElement *withOutputFormat(GstElement *sink, OutputFormat format);
// Names the sound server's stream after the file that plays, from each of
// uridecodebin's streams (one uridecodebin per file): a title tag at each
// stream's start, which the desktop sink gives the server as the stream's
// name, and the file's own titles replaced by its name.
void nameStreamsAfterFile(GstElement *uridecodebin);
// Keeps autovideosink from video sinks that cannot serve a desktop window.
void excludeUnsafeVideoSinks();

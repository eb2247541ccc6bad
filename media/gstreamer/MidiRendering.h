#pragma once

#include <QByteArray>

#include <gst/gst.h>

// How MIDI sounds: each file at a measured loudness, a limiter that keeps
// the rare full chord from clipping, and the ring-out of the last notes.
// Applied to each synthesiser as playbin adds it to decoder, whose MIDI parser
// was handed to keepMidiFile first.
void fixMidiRendering(GstElement *synth, GstBin *decoder);
// Begins measuring the MIDI file that is to play next (any other path is
// left alone), so it is heard at its loudness from its first note.
void measureMidiLoudnessAhead(const QByteArray &path);
// Keeps the bytes of the file the parser reads, on decoder, for the measure.
void keepMidiFile(GstElement *midiparse, GstBin *decoder);

// The synthesiser's own gain, before the file's measured one, and the
// longest ring-out added after a file's last event (the length the file
// reports includes it).
inline constexpr double kMidiSynthGain = 1.5;
inline constexpr GstClockTime kMidiTailMax = GST_SECOND;

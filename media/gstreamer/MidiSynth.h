#pragma once

// The player's MIDI synthesiser as a GStreamer element: it takes the MIDI
// parser's timed events and writes 32-bit float stereo at 44.1 kHz, like
// GStreamer's fluiddec, but plays from the one soundfont the process shares
// (SoundFontBank) on a synthesiser lent for as long as the element is ready,
// so a file costs neither a load of the font nor a copy of it.
//
// Registered for this process above every other MIDI decoder; fluiddec is
// then never chosen (it would load the font again, on helper threads that
// GStreamer's pooled streaming threads keep). Call before the first pipeline;
// later calls do nothing.
void registerMidiSynth();

// The element's factory name, and its property for the synthesiser's gain.
inline constexpr const char *kMidiSynthFactory = "playermidisynth";
inline constexpr const char *kMidiSynthGainProperty = "synth-gain";

#pragma once

#include <fluidsynth.h>

// The one soundfont the player's MIDI synthesisers share, and the
// synthesisers themselves. The font is chosen (SoundFontChoice) and loaded
// once, on a thread of its own, as soon as the media module starts, so the
// first MIDI file finds it ready; every synthesiser plays from that one copy
// of its samples and its instruments. A synthesiser without a font costs
// about 3 MB and a few milliseconds, so each use has a new one, given back
// when done: there are only as many as are in use (the file playing, the
// one joining it, the measures of loudness).
namespace soundfontbank {

// Starts choosing and loading the font; returns at once. Later calls do
// nothing.
void startLoading();
// Waits until the font is loaded, or known to be missing; true when loaded.
bool waitUntilLoaded();
// A synthesiser playing from the font, at the given gain; waits for the
// load to finish. Null when the machine has no usable soundfont.
fluid_synth_t *take(double gain);
// Ends a synthesiser taken (null is ignored).
void giveBack(fluid_synth_t *synth);
// How many synthesisers are out (for tests and the log).
int synthesisersInUse();

} // namespace soundfontbank

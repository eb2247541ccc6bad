#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A strict reader of Standard MIDI Files, over bytes alone (no GStreamer, no
// file system), so it can be fuzzed. It vouches for a file before GStreamer's
// MIDI parser sees it: that parser loops for ever on a status byte it does
// not know, reads past its buffer on a cut event and crashes on a track
// length past the end. What can be mended is (a RIFF RMID or ID3v2 wrapper
// removed, stray bytes and a cut last event dropped, an SMPTE time division
// turned into ticks and tempo); the rest is refused with the reason. A song
// whose tempo changes is handed on re-timed to one tempo (MidiRetiming.h),
// which that parser, timing every event by the tempo it read last, plays as
// the file means.

struct MidiReading {
    enum class Verdict {
        Whole,   // the bytes play as they are
        Mended,  // clean holds the file to play instead
        Refused, // fault says why
    };
    Verdict verdict = Verdict::Refused;
    // Mended: a Standard MIDI File that reads Whole, with nothing but its
    // header and tracks, every event with its own status byte.
    std::string clean;
    // Refused: what is wrong, a sentence, e.g. "The MIDI file is damaged:
    // its time division is 0".
    std::string fault;
    // The song's length as the file's tempo map gives it, in microseconds
    // (a re-timed song's to the tick it is re-timed to).
    std::int64_t lengthUs = 0;
};

// Whether the bytes start as a MIDI file does: a header chunk, or one behind
// a RIFF RMID wrapper or an ID3v2 tag.
bool looksLikeMidi(std::string_view head);

MidiReading readMidi(std::string_view bytes);

// The longest song played: a file that would last longer is damaged (and
// its length, near the end of a 64-bit clock, overflows what is added to it).
constexpr std::int64_t kLongestMidiUs = 24LL * 3600 * 1000 * 1000;

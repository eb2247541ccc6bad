#pragma once

#include "MidiBytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A song's tempo map, and its tracks re-timed to one fixed tempo.
//
// GStreamer 1.22's MIDI parser times every event by the tempo it read last,
// as if the whole song ran at it. A song whose tempo changes is therefore
// handed to it re-timed: one tempo event at its start, every event moved to
// the tick of a fine division nearest its time by the song's own tempo map,
// its tempo events dropped. The parser, the synthesiser, the loudness measure
// and the length then all see the times the file means, within half a tick.
namespace midibytes {

// 120 bpm at 10000 ticks a quarter: a tick of 50 us, well within a
// millisecond, and a song of a day still counts its ticks in 32 bits.
inline constexpr std::uint32_t kRetimedTempoUs = 500000;
inline constexpr std::uint32_t kRetimedDivision = 10000;
inline constexpr std::uint32_t kRetimedTickUs = kRetimedTempoUs / kRetimedDivision;

class TempoMap {
public:
    // tempi in the order they were read; at the same pulse the last read
    // holds. Before the first change the song runs at 120 bpm.
    TempoMap(std::vector<TempoChange> tempi, std::uint32_t division);
    // Where pulse falls in the song, in microseconds.
    long double usAt(std::uint64_t pulse) const;
    // The tick of the re-timed song nearest pulse.
    std::uint64_t retimedTick(std::uint64_t pulse) const;

private:
    struct Stretch {
        std::uint64_t pulse;
        std::uint32_t tempoUs;
        long double startUs;
    };
    std::vector<Stretch> stretches;
    std::uint32_t division;
};

// Whether the parser's one tempo is the song's all through: every tempo
// event in the first track (the parser times the first track's length
// before it reads the others), all of one tempo, which holds from the
// start. firstTrackTempi counts the changes of tempi read from the first
// track.
bool tempoIsSteady(const std::vector<TempoChange> &tempi, std::size_t firstTrackTempi);

// A track as the MIDI reader rebuilds it (every event with its own status
// byte, an end-of-track event last) re-timed by map, without its tempo
// events; pulses is where its end falls, in re-timed ticks.
struct RetimedTrack {
    std::string out;
    std::uint64_t pulses = 0;
};
RetimedTrack retimeTrack(std::string_view rebuilt, const TempoMap &map);

} // namespace midibytes

#pragma once

#include "MidiBytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace midibytes {

// What reading one track found; out is the track rebuilt.
struct Track {
    std::string out;
    std::uint64_t pulses = 0;
    bool changed = false;
};

// Reads one track's events, each checked where it stands, into their
// rebuilt form: every event with its own status byte, an end-of-track event
// last. Anything GStreamer's parser would misread counts as a change: a
// stray byte, a system byte, an event cut by the track's end, bytes after the
// end of the track. The tempo events it keeps go to tempi.
Track readTrack(std::string_view track, bool smpte, std::vector<TempoChange> &tempi);

} // namespace midibytes

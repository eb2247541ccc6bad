/*
 * Moves a song's events from its own pulses to ticks of one fixed tempo. TempoMap cuts the song
 * into stretches of constant tempo, each with its start time, and retimeTrack walks a rebuilt
 * track and rewrites its deltas through that map. tempoIsSteady works on the raw list of changes
 * alone.
 */
#include "MidiRetiming.h"

#include <algorithm>
#include <cmath>

namespace midibytes {

TempoMap::TempoMap(std::vector<TempoChange> tempi, std::uint32_t division) : division(division)
{
    // Stable, so that changes at one pulse stay in the order read and the last one wins below.
    std::stable_sort(tempi.begin(), tempi.end(),
                     [](const TempoChange &a, const TempoChange &b) { return a.pulse < b.pulse; });
    // A stretch at pulse 0 gives usAt something to step back to for every pulse.
    stretches.push_back({0, kDefaultTempoUs, 0});
    for (const TempoChange &change : tempi) {
        Stretch &last = stretches.back();
        if (change.pulse == last.pulse) {
            last.tempoUs = change.tempoUs;
            continue;
        }
        // At division 480, a change at pulse 960 after 500000 us a quarter starts at 960 * 500000
        // / 480 = 1000000 us.
        const long double startUs = last.startUs + (long double)(change.pulse - last.pulse) * last.tempoUs / division;
        stretches.push_back({change.pulse, change.tempoUs, startUs});
    }
}

long double TempoMap::usAt(std::uint64_t pulse) const
{
    const auto after = std::upper_bound(stretches.begin(), stretches.end(), pulse,
                                        [](std::uint64_t p, const Stretch &s) { return p < s.pulse; });
    const Stretch &in = *std::prev(after);
    return in.startUs + (long double)(pulse - in.pulse) * in.tempoUs / division;
}

std::uint64_t TempoMap::retimedTick(std::uint64_t pulse) const
{
    // The absolute time is rounded, not each delta, so errors do not add up: 1000000 us is tick
    // 20000.
    return std::uint64_t(std::llround(usAt(pulse) / kRetimedTickUs));
}

bool tempoIsSteady(const std::vector<TempoChange> &tempi, std::size_t firstTrackTempi)
{
    if (tempi.size() > firstTrackTempi)
        return false;
    // With no change at pulse 0 the default counts, so a lone different tempo further on is not
    // steady.
    std::uint32_t fromStart = kDefaultTempoUs;
    for (const TempoChange &change : tempi)
        if (change.pulse == 0)
            fromStart = change.tempoUs;
    return std::all_of(tempi.begin(), tempi.end(),
                       [&](const TempoChange &change) { return change.tempoUs == fromStart; });
}

namespace {

// Seven bits a byte, high bit set on all but the last: 0x81 0x48 gives 200. Needs a complete
// number at pos, and leaves pos behind it.
std::uint64_t variable(std::string_view t, std::size_t &pos)
{
    std::uint64_t v = 0;
    std::uint8_t b = 0;
    do {
        b = std::uint8_t(t[pos++]);
        v = v << 7 | (b & 0x7F);
    } while (b & 0x80);
    return v;
}

// The length of the event at pos, status byte included, in a rebuilt track.
std::size_t eventLength(std::string_view t, std::size_t pos)
{
    const std::uint8_t status = std::uint8_t(t[pos]);
    std::size_t at = pos + 1;
    // The mask catches both 0xC0 and 0xD0, the channel messages with a single data byte.
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    if (status == 0xFF)
        ++at; // the meta event's type
    const std::uint64_t length = variable(t, at);
    return at - pos + std::size_t(length);
}

} // namespace

RetimedTrack retimeTrack(std::string_view rebuilt, const TempoMap &map)
{
    RetimedTrack result;
    std::uint64_t pulse = 0;
    std::uint64_t lastTick = 0;
    for (std::size_t pos = 0; pos < rebuilt.size();) {
        pulse += variable(rebuilt, pos);
        const std::size_t length = eventLength(rebuilt, pos);
        const std::string_view event = rebuilt.substr(pos, length);
        pos += length;
        // The dropped event's delta stays in pulse, so the next event's delta takes it in.
        if (event[0] == '\xFF' && event[1] == '\x51')
            continue;
        const std::uint64_t tick = map.retimedTick(pulse);
        putDelta(result.out, tick - lastTick);
        result.out += event;
        lastTick = tick;
    }
    result.pulses = lastTick;
    return result;
}

} // namespace midibytes

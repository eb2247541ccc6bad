#pragma once

#include <cstdint>
#include <string>

// Standard MIDI Files written byte by byte, for the tests of the MIDI reader.
namespace midifile {

// Bytes from hex digits; spaces are skipped.
inline std::string hex(const char *digits)
{
    std::string out;
    for (const char *p = digits; p[0] && p[1];) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out += char(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return out;
}

inline std::string be(std::uint32_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

inline std::string le32(std::uint32_t v)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

inline std::string header(std::uint32_t format, std::uint32_t tracks, std::uint32_t division)
{
    return "MThd" + be(6, 4) + be(format, 2) + be(tracks, 2) + be(division, 2);
}

inline std::string track(const std::string &events) { return "MTrk" + be(std::uint32_t(events.size()), 4) + events; }

} // namespace midifile

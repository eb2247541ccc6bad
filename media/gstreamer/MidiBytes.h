#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The byte-level pieces of a Standard MIDI File the MIDI reader reads and
// writes: big-endian fields, variable-length numbers, delta times.
namespace midibytes {

inline constexpr std::uint32_t kDefaultTempoUs = 500000;
// The largest delta time a variable-length number holds (four bytes).
inline constexpr std::uint32_t kLargestDelta = 0x0FFFFFFF;

inline std::uint32_t bigEndian(std::string_view b, std::size_t at, int count)
{
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v = v << 8 | std::uint8_t(b[at + std::size_t(i)]);
    return v;
}

inline std::uint32_t littleEndian32(std::string_view b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | std::uint8_t(b[at + std::size_t(i)]);
    return v;
}

inline void putBigEndian(std::string &out, std::uint32_t v, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
}

inline void putVariable(std::string &out, std::uint32_t v)
{
    char groups[4];
    int n = 0;
    do {
        groups[n++] = char(v & 0x7F);
        v >>= 7;
    } while (v && n < 4);
    for (int i = n - 1; i >= 0; --i)
        out += char(groups[i] | (i ? 0x80 : 0));
}

// A delta time too large for one number is carried by empty text events.
inline void putDelta(std::string &out, std::uint64_t delta)
{
    while (delta > kLargestDelta) {
        putVariable(out, kLargestDelta);
        out += "\xFF\x01";
        out += '\0';
        delta -= kLargestDelta;
    }
    putVariable(out, std::uint32_t(delta));
}

// A tempo event where it stands in the song.
struct TempoChange {
    std::uint64_t pulse;
    std::uint32_t tempoUs;
};

} // namespace midibytes

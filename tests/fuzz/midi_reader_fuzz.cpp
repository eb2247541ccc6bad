// The MIDI reader on any bytes: it never reads out of bounds or overflows,
// what it mends reads whole, and no song it lets through lasts past its bound.
#include "MidiReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const MidiReading reading = readMidi(bytes);
    switch (reading.verdict) {
    case MidiReading::Verdict::Refused:
        if (reading.fault.empty() || !reading.clean.empty())
            std::abort();
        break;
    case MidiReading::Verdict::Whole:
        if (!reading.clean.empty() || !looksLikeMidi(bytes))
            std::abort();
        break;
    case MidiReading::Verdict::Mended: {
        const MidiReading again = readMidi(reading.clean);
        if (again.verdict != MidiReading::Verdict::Whole || again.lengthUs != reading.lengthUs)
            std::abort();
        break;
    }
    }
    if (reading.lengthUs < 0 || reading.lengthUs > kLongestMidiUs)
        std::abort();
    return 0;
}

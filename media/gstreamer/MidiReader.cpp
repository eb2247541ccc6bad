#include "MidiReader.h"

#include "MidiRetiming.h"
#include "MidiTrackReader.h"

#include <algorithm>
#include <vector>

namespace {

using namespace midibytes;

struct Wrapper {
    std::string_view midi;
    bool removed = false;
    const char *fault = nullptr;
};

// The Standard MIDI File inside an ID3v2 tag and/or a RIFF RMID wrapper.
Wrapper unwrap(std::string_view bytes)
{
    Wrapper result{bytes};
    if (bytes.size() >= 10 && bytes.substr(0, 3) == "ID3") {
        std::uint64_t size = 0;
        for (int i = 6; i < 10; ++i) {
            if (std::uint8_t(bytes[std::size_t(i)]) & 0x80)
                return {{}, true, "its ID3 tag is damaged"};
            size = size << 7 | std::uint8_t(bytes[std::size_t(i)]);
        }
        const bool footer = std::uint8_t(bytes[5]) & 0x10;
        const std::uint64_t skip = 10 + size + (footer ? 10 : 0);
        if (skip > bytes.size())
            return {{}, true, "its ID3 tag runs past the end of the file"};
        bytes = bytes.substr(std::size_t(skip));
        result = {bytes, true};
    }
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "RMID") {
        for (std::size_t at = 12; at + 8 <= bytes.size();) {
            const std::uint64_t size = littleEndian32(bytes, at + 4);
            const std::size_t body = at + 8;
            if (bytes.substr(at, 4) == "data")
                return {bytes.substr(body, std::size_t(std::min<std::uint64_t>(size, bytes.size() - body))), true};
            at = std::size_t(std::min<std::uint64_t>(bytes.size(), body + size + (size & 1)));
        }
        return {{}, true, "its RIFF wrapper holds no MIDI data"};
    }
    return result;
}

MidiReading refused(std::string fault)
{
    MidiReading reading;
    reading.verdict = MidiReading::Verdict::Refused;
    reading.fault = std::move(fault);
    return reading;
}

MidiReading damaged(const char *why)
{
    return refused(std::string("The MIDI file is damaged: ") + why);
}

} // namespace

bool looksLikeMidi(std::string_view head)
{
    // A RIFF RMID wrapper is a MIDI file's even when damaged; a damaged ID3
    // tag tells nothing of what it is on.
    const Wrapper inner = unwrap(head);
    if (inner.fault)
        return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "RMID";
    return inner.midi.substr(0, 4) == "MThd";
}

MidiReading readMidi(std::string_view bytes)
{
    const Wrapper inner = unwrap(bytes);
    if (inner.fault)
        return damaged(inner.fault);
    const std::string_view midi = inner.midi;
    if (midi.size() < 8 || midi.substr(0, 4) != "MThd")
        return damaged("it holds no MIDI header");
    const std::uint32_t headerLength = bigEndian(midi, 4, 4);
    if (headerLength < 6)
        return damaged("its header is too short");
    if (headerLength > midi.size() - 8)
        return damaged("its header runs past the end of the file");
    const std::uint32_t format = bigEndian(midi, 8, 2);
    const std::uint32_t declaredTracks = bigEndian(midi, 10, 2);
    const std::uint32_t division = bigEndian(midi, 12, 2);
    if (format > 2)
        return damaged("its format is unknown");
    if (format == 2)
        return refused("The MIDI file holds independent patterns (format 2), which this player does not play");
    bool changed = headerLength != 6;

    // An SMPTE division counts ticks a frame at so many frames a second:
    // that is a division in ticks a quarter at a tempo of one second (29
    // stands for 30 drop-frame, 29.97 frames a second).
    std::uint32_t ticks = division;
    std::uint32_t smpteTempoUs = 0;
    if (division & 0x8000) {
        const int fps = -int(std::int8_t(division >> 8));
        const std::uint32_t perFrame = division & 0xFF;
        if (fps <= 0 || perFrame == 0)
            return damaged("its SMPTE time division is 0");
        ticks = std::uint32_t(fps == 29 ? 30 : fps) * perFrame;
        smpteTempoUs = fps == 29 ? 1001000 : 1000000;
        changed = true;
    } else if (division == 0) {
        return damaged("its time division is 0");
    }

    std::vector<TempoChange> tempi;
    std::size_t firstTrackTempi = 0;
    std::vector<std::string> tracks;
    std::uint64_t pulses = 0;
    for (std::size_t at = 8 + headerLength; at < midi.size();) {
        if (midi.size() - at < 8) {
            changed = true; // a tail too short for a chunk
            break;
        }
        const std::uint64_t length = bigEndian(midi, at + 4, 4);
        const std::size_t body = at + 8;
        const std::size_t available = midi.size() - body;
        // A chunk past the end was cut off: its part in the file is read.
        const std::size_t inFile = std::size_t(std::min<std::uint64_t>(length, available));
        if (length > available)
            changed = true;
        const std::string_view id = midi.substr(at, 4);
        if (id == "MTrk") {
            Track track = readTrack(midi.substr(body, inFile), smpteTempoUs != 0, tempi);
            changed = changed || track.changed;
            pulses = std::max(pulses, track.pulses);
            tracks.push_back(std::move(track.out));
            if (tracks.size() == 1)
                firstTrackTempi = tempi.size();
        } else if (id == "MThd") {
            changed = true; // GStreamer would take it for the header again
        }
        at = body + inFile;
    }
    if (tracks.empty())
        return damaged("it holds no track");
    if (tracks.size() != declaredTracks || (format == 0 && tracks.size() > 1))
        changed = true;

    // An SMPTE file's one tempo is its division's.
    const TempoMap map(smpteTempoUs ? std::vector<TempoChange>{{0, smpteTempoUs}} : tempi, ticks);
    if (map.usAt(pulses) > (long double)kLongestMidiUs)
        return damaged("it would play for longer than a day");
    const bool retimed = !smpteTempoUs && !tempoIsSteady(tempi, firstTrackTempi);
    MidiReading reading;
    if (retimed) {
        changed = true;
        std::uint64_t retimedPulses = 0;
        for (std::string &track : tracks) {
            RetimedTrack again = retimeTrack(track, map);
            retimedPulses = std::max(retimedPulses, again.pulses);
            track = std::move(again.out);
        }
        reading.lengthUs = std::int64_t(retimedPulses * kRetimedTickUs);
        // Its end moved to the nearest tick may pass the bound by a little.
        if (reading.lengthUs > kLongestMidiUs)
            return damaged("it would play for longer than a day");
    } else {
        reading.lengthUs = std::int64_t(map.usAt(pulses));
    }
    // A song of no length would end before it starts: GStreamer's parser
    // would hand the sinks nothing to begin with.
    if (reading.lengthUs == 0)
        return refused("The MIDI file holds nothing to play");
    if (!changed) {
        reading.verdict = inner.removed ? MidiReading::Verdict::Mended : MidiReading::Verdict::Whole;
        if (inner.removed)
            reading.clean = std::string(midi);
        return reading;
    }
    reading.verdict = MidiReading::Verdict::Mended;
    std::string &out = reading.clean;
    out = "MThd";
    putBigEndian(out, 6, 4);
    putBigEndian(out, tracks.size() > 1 ? 1 : std::uint32_t(format), 2);
    putBigEndian(out, std::uint32_t(std::min<std::size_t>(tracks.size(), 0xFFFF)), 2);
    putBigEndian(out, retimed ? kRetimedDivision : ticks, 2);
    // The one tempo the parser is to time the whole song by.
    const std::uint32_t leadTempoUs = retimed ? kRetimedTempoUs : smpteTempoUs;
    for (std::size_t i = 0; i < tracks.size() && i < 0xFFFF; ++i) {
        std::string track;
        if (i == 0 && leadTempoUs) {
            track = std::string("\0\xFF\x51\x03", 4);
            putBigEndian(track, leadTempoUs, 3);
        }
        track += tracks[i];
        out += "MTrk";
        putBigEndian(out, std::uint32_t(track.size()), 4);
        out += track;
    }
    return reading;
}

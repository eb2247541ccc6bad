// Songs whose tempo changes, re-timed by the MIDI reader to the one tempo
// GStreamer's MIDI parser can follow: each note starts, as that parser times
// the mended file, within a millisecond of where the song's tempo map puts
// it, and the song lasts as long.

#include "MidiFileBytes.h"
#include "MidiReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Verdict = MidiReading::Verdict;
using namespace midifile;

// "Within 1 ms" of the tempo map.
constexpr double kWithinUs = 1000;

// One event of a track: its delta time in ticks, then its bytes in hex.
struct Event {
    std::uint32_t delta;
    const char *bytes;
};

std::string vlq(std::uint32_t v)
{
    std::string out(1, char(v & 0x7F));
    while (v >>= 7)
        out.insert(out.begin(), char(0x80 | (v & 0x7F)));
    return out;
}

std::string events(const std::vector<Event> &list)
{
    std::string out;
    for (const Event &e : list)
        out += vlq(e.delta) + hex(e.bytes);
    return track(out + hex("00 ff2f00"));
}

// The song as GStreamer 1.22's MIDI parser times it: every event at its
// pulse by the tempo read last in the file. Each note-on's key with its time.
struct ParserView {
    std::map<int, double> noteOnUs;
    double lengthUs = 0;
    std::set<std::uint32_t> tempi;
    bool runningStatus = false;
    bool fault = false;
};

ParserView asTheParserTimesIt(const std::string &file)
{
    ParserView view;
    const auto u8 = [&](std::size_t at) { return std::uint8_t(file.at(at)); };
    const auto number = [&](std::size_t &at) {
        std::uint32_t v = 0;
        std::uint8_t b = 0;
        do {
            b = u8(at++);
            v = v << 7 | (b & 0x7F);
        } while (b & 0x80);
        return v;
    };
    const std::uint32_t division = u8(12) << 8 | u8(13);
    std::uint32_t tempoUs = 500000;
    std::vector<std::pair<int, std::uint64_t>> notes;
    std::uint64_t longest = 0;
    for (std::size_t at = 14; at + 8 <= file.size();) {
        const std::uint32_t length = u8(at + 4) << 24 | u8(at + 5) << 16 | u8(at + 6) << 8 | u8(at + 7);
        const std::size_t end = at + 8 + length;
        std::uint64_t pulse = 0;
        std::uint8_t running = 0;
        for (std::size_t pos = at + 8; pos < end;) {
            pulse += number(pos);
            std::uint8_t status = u8(pos);
            if (status < 0x80) {
                view.runningStatus = true;
                status = running;
            } else {
                ++pos;
            }
            if (status == 0xFF) {
                const std::uint8_t type = u8(pos++);
                const std::uint32_t size = number(pos);
                if (type == 0x51) {
                    tempoUs = u8(pos) << 16 | u8(pos + 1) << 8 | u8(pos + 2);
                    view.tempi.insert(tempoUs);
                }
                pos += size;
            } else if (status == 0xF0 || status == 0xF7) {
                pos += number(pos);
            } else if (status >= 0x80 && status < 0xF0) {
                if ((status & 0xF0) == 0x90 && u8(pos + 1) > 0)
                    notes.emplace_back(u8(pos), pulse);
                pos += (status & 0xE0) == 0xC0 ? 1 : 2;
                running = status;
            } else {
                view.fault = true;
                return view;
            }
        }
        longest = std::max(longest, pulse);
        at = end;
    }
    const double usPerPulse = double(tempoUs) / division;
    for (const auto &[key, pulse] : notes)
        view.noteOnUs[key] = double(pulse) * usPerPulse;
    view.lengthUs = double(longest) * usPerPulse;
    return view;
}

struct Song {
    const char *name;
    std::string file;
    // Where the tempo map puts each note-on, by key, and the song's end.
    std::map<int, double> noteOnMs;
    double lengthMs;
    // A song of one tempo throughout plays as it is.
    Verdict verdict = Verdict::Mended;
};

std::vector<Song> songs()
{
    // 120 bpm is 500000 us a quarter, 60 bpm 1000000, 240 bpm 250000,
    // 90 bpm 666667, 144 bpm 416667.
    return {
        {"120 then 60 bpm",
         header(0, 1, 480) + events({{0, "ff5103 07a120"}, {0, "903c64"}, {480, "903e64"}, {480, "ff5103 0f4240"},
                                     {0, "904064"}, {480, "904164"}, {480, "804100"}, {480, "804000"}}),
         {{60, 0}, {62, 500}, {64, 1000}, {65, 2000}}, 4000},
        {"several changes",
         header(0, 1, 96) + events({{0, "903c64"}, {96, "ff5103 03d090"}, {0, "903e64"}, {96, "ff5103 0a2c2b"},
                                    {48, "904064"}, {48, "ff5103 1e8480"}, {24, "904164"}, {24, "804100"}}),
         {{60, 0}, {62, 500}, {64, 500 + 250 + 333.3335}, {65, 500 + 250 + 666.667 + 500}},
         500 + 250 + 666.667 + 1000},
        {"a tempo track of its own",
         header(1, 2, 480) + events({{0, "ff5103 07a120"}, {0, "ff5804 04021808"}, {960, "ff5103 0f4240"},
                                     {960, "ff5103 03d090"}}) +
             events({{0, "c000"}, {0, "903c64"}, {960, "903e64"}, {960, "904064"}, {480, "904164"},
                     {960, "804100"}}),
         {{60, 0}, {62, 1000}, {64, 3000}, {65, 3250}}, 3750},
        {"a tempo change in a later track",
         header(1, 2, 480) + events({{0, "903c64"}, {1440, "903e64"}, {480, "803e00"}}) +
             events({{960, "ff5103 0f4240"}, {0, "914064"}, {240, "914100"}}),
         {{60, 0}, {64, 1000}, {62, 2000}}, 3000},
        {"tempo events of two tracks at one pulse, the later track's holding",
         header(1, 2, 480) + events({{480, "ff5103 0f4240"}, {0, "903c64"}, {480, "803c00"}}) +
             events({{480, "ff5103 03d090"}, {0, "913e64"}, {480, "913e00"}}),
         {{60, 500}, {62, 500}}, 750},
        {"one tempo from a later pulse, 120 bpm before it",
         header(0, 1, 480) + events({{0, "903c64"}, {480, "ff5103 0f4240"}, {0, "903e64"}, {480, "803e00"}}),
         {{60, 0}, {62, 500}}, 1500},
        {"a tempo that divides into no whole tick",
         header(0, 1, 96) + events({{0, "ff5103 065b9b"}, {7, "903c64"}, {13, "ff5103 07a120"}, {5, "903e64"},
                                    {101, "803e00"}}),
         {{60, 7 * 416.667 / 96}, {62, 20 * 416.667 / 96 + 5 * 500.0 / 96}},
         20 * 416.667 / 96 + 106 * 500.0 / 96},
        {"running status across a tempo change",
         header(0, 1, 480) + events({{0, "903c64"}, {240, "3c00"}, {240, "ff5103 0f4240"}, {0, "3e64"},
                                     {480, "3e00"}, {0, "4064"}, {480, "4000"}}),
         {{60, 0}, {62, 500}, {64, 1500}}, 2500},
        {"no tempo event: 120 bpm",
         header(0, 1, 480) + events({{0, "903c64"}, {480, "903e64"}, {480, "803e00"}}), {{60, 0}, {62, 500}}, 1000,
         Verdict::Whole},
        {"one tempo from the start",
         header(0, 1, 480) + events({{0, "ff5103 0f4240"}, {0, "903c64"}, {480, "903e64"}, {480, "803e00"}}),
         {{60, 0}, {62, 1000}}, 2000, Verdict::Whole},
        // 25 frames of 40 ticks: 1000 ticks a second, whatever tempo events
        // the file holds.
        {"an SMPTE division with tempo events",
         header(0, 1, 0xE728) + events({{0, "903c64"}, {1000, "ff5103 0f4240"}, {0, "903e64"}, {500, "904064"},
                                        {500, "804000"}}),
         {{60, 0}, {62, 1000}, {64, 1500}}, 2000},
    };
}

TEST(MidiRetiming, EachNoteStartsWhereTheTempoMapPutsIt)
{
    for (const Song &song : songs()) {
        SCOPED_TRACE(song.name);
        const MidiReading reading = readMidi(song.file);
        ASSERT_EQ(reading.verdict, song.verdict) << reading.fault;
        const std::string &played = reading.verdict == Verdict::Whole ? song.file : reading.clean;
        const ParserView view = asTheParserTimesIt(played);
        ASSERT_FALSE(view.fault);
        EXPECT_LE(view.tempi.size(), 1u) << "the parser follows one tempo only";
        ASSERT_EQ(view.noteOnUs.size(), song.noteOnMs.size());
        for (const auto &[key, ms] : song.noteOnMs) {
            SCOPED_TRACE(key);
            EXPECT_NEAR(view.noteOnUs.at(key), ms * 1000, kWithinUs);
        }
        EXPECT_NEAR(view.lengthUs, song.lengthMs * 1000, kWithinUs);
        EXPECT_NEAR(double(reading.lengthUs), view.lengthUs, 1) << "the length told is the parser's";
        if (reading.verdict == Verdict::Mended) {
            EXPECT_FALSE(view.runningStatus) << "every event keeps its own status byte";
            const MidiReading again = readMidi(reading.clean);
            EXPECT_EQ(again.verdict, Verdict::Whole) << "the re-timed song reads whole";
            EXPECT_EQ(again.lengthUs, reading.lengthUs);
        }
    }
}

// What the re-timing moves is the time only: the same events, in the same
// order, events in running status (a note-off, a pitch
// bend) turned into events of their own.
TEST(MidiRetiming, KeepsEveryEventButTheTempoChanges)
{
    const std::string song =
        header(0, 1, 480) + events({{0, "ff0304 6e616d65"}, {0, "c005"}, {0, "903c64"}, {240, "3c00"},
                                    {240, "ff5103 0f4240"}, {0, "b00740"}, {0, "f005 7e7f0901f7"}, {0, "e00040"},
                                    {0, "3e64"}, {480, "ff0103 656e64"}});
    const MidiReading reading = readMidi(song);
    ASSERT_EQ(reading.verdict, Verdict::Mended);
    // 10000 ticks a quarter at 120 bpm after the one tempo at the start (50
    // us a tick): 240 of the file's ticks at 120 bpm are 250 ms, 5000 ticks;
    // 480 at 60 bpm are a second, 20000.
    const std::string expected = header(0, 1, 10000) +
                                 track(hex("00 ff5103 07a120  00 ff0304 6e616d65  00 c005  00 903c64  a708 903c00"
                                           "  a708 b00740  00 f005 7e7f0901f7  00 e00040  00 e03e64"
                                           "  819c20 ff0103 656e64  00 ff2f00"));
    EXPECT_EQ(reading.clean, expected);
}

} // namespace

// The strict MIDI reader on files built byte by byte: what it lets through
// as it is, what it mends (and that the mended file reads whole), and what
// it refuses, with the reason.

#include "MidiFileBytes.h"
#include "MidiReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Verdict = MidiReading::Verdict;
using namespace midifile;

// Tempo 500000 us a quarter, then two notes of 100 ticks (100 ms at a
// division of 500), the second in running status.
const std::string kEvents = hex("00 ff5103 07a120  00 903c64  64 803c00  00 904064  64 4000  00 ff2f00");
// The header takes 14 bytes, the track's own head 8 and the events 26, so the song is 48 bytes
// long. The cuts and the fixed offsets in the tests below count on this layout.
const std::string kSong = header(0, 1, 500) + track(kEvents);

// One input and the reading it must give. The name only labels a failure in the trace.
struct Case {
    const char *name;
    std::string file;
    Verdict verdict;
    // Rows that expect Whole or Mended leave this empty, and it is compared for them too, so a
    // file that is mended and still reports a fault fails the test.
    const char *fault = "";
};

// The rows run from Whole through Mended to Refused. A refused row carries the complete message,
// so rewording a message in the reader means changing it here as well.
std::vector<Case> cases()
{
    // The track's length is taken from the events already cut, so the chunk itself is consistent.
    // What breaks off is the last event: a delta of 100 ticks and a note-on status with neither
    // key nor velocity.
    const std::string cutNote = header(0, 1, 500) + track(hex("00 ff5103 07a120  00 903c64  64 90"));
    // Here the chunk is what falls short: its length field still says 26 while 21 bytes of events
    // follow it.
    std::string cutAtEnd = kSong.substr(0, kSong.size() - 5);
    // Some rows rest on arithmetic. The RIFF size is the song's 48 bytes plus 12: 4 for the form
    // type and 8 for the data chunk's head. ID3 sizes carry seven bits a byte, so 7f7f claims
    // 16383 bytes, far more than follow. At a division of 1 and a tempo of ffffff a tick lasts
    // 16.8 s, so each delta of ffffff7f, 268435455 ticks, lasts about 142 years. The sysex row
    // differs from the active sensing row in that a sysex ends running status, which leaves the
    // 3c00 after it without a status.
    return {
        {"a whole song", kSong, Verdict::Whole},
        {"a song of two tracks", header(1, 2, 500) + track(kEvents) + track(hex("00 c100 00 ff2f00")), Verdict::Whole},
        {"an unknown chunk between tracks", header(1, 1, 500) + "XFIR" + be(2, 4) + "ab" + track(kEvents),
         Verdict::Whole},
        {"a sysex event", header(0, 1, 500) + track(hex("00 f005 7e7f0901f7 00 903c64 64 803c00 00 ff2f00")),
         Verdict::Whole},
        {"a timing clock byte in the track", header(0, 1, 500) + track(hex("00 f8 00 903c64 64 803c00 00 ff2f00")),
         Verdict::Mended},
        {"an active sensing byte in running status",
         header(0, 1, 500) + track(hex("00 903c64 00 fe 64 3c00 00 ff2f00")), Verdict::Mended},
        {"a song position pointer", header(0, 1, 500) + track(hex("00 f21020 00 903c64 64 803c00 00 ff2f00")),
         Verdict::Mended},
        {"an undefined system byte", header(0, 1, 500) + track(hex("00 f4 00 903c64 64 803c00 00 ff2f00")),
         Verdict::Mended},
        {"a data byte with no running status", header(0, 1, 500) + track(hex("00 40 903c64 64 803c00 00 ff2f00")),
         Verdict::Mended},
        {"a data byte after a sysex", header(0, 1, 500) + track(hex("00 903c64 00 f001f7 64 3c00 00 803c00 00 ff2f00")),
         Verdict::Mended},
        {"a note cut short by a status byte", header(0, 1, 500) + track(hex("00 903c 00 803c00 00 ff2f00")),
         Verdict::Mended},
        {"a file cut inside a note", cutNote, Verdict::Mended},
        {"a file cut inside the end of track", cutAtEnd, Verdict::Mended},
        {"a track length of all ones", header(0, 1, 500) + "MTrk" + be(0xFFFFFFFF, 4) + kEvents, Verdict::Mended},
        {"a track length past the end", header(0, 1, 500) + "MTrk" + be(std::uint32_t(kEvents.size()) + 9, 4) + kEvents,
         Verdict::Mended},
        {"events after the end of track", header(0, 1, 500) + track(kEvents + hex("00 903c64")), Verdict::Mended},
        {"a tempo event of two bytes", header(0, 1, 500) + track(hex("00 ff5102 07a1 00 903c64 64 803c00 00 ff2f00")),
         Verdict::Mended},
        {"a delta time of five bytes", header(0, 1, 500) + track(hex("00 903c64 64 803c00 ffffffff7f 903c00 00 ff2f00")),
         Verdict::Mended},
        {"a header longer than six bytes", "MThd" + be(8, 4) + be(0, 2) + be(1, 2) + be(500, 2) + "xx" + track(kEvents),
         Verdict::Mended},
        {"format 0 with two tracks", header(0, 2, 500) + track(kEvents) + track(kEvents), Verdict::Mended},
        {"fewer tracks than the header says", header(1, 3, 500) + track(kEvents), Verdict::Mended},
        {"a tail too short for a chunk", kSong + "MTr", Verdict::Mended},
        {"a second header", kSong + header(0, 1, 1), Verdict::Mended},
        {"an RMID wrapper", "RIFF" + le32(std::uint32_t(kSong.size() + 12)) + "RMID" + "data" +
                               le32(std::uint32_t(kSong.size())) + kSong,
         Verdict::Mended},
        {"an ID3 tag", "ID3" + hex("030000 00000005") + "abcde" + kSong, Verdict::Mended},
        {"SMPTE 25 frames of 40 ticks", header(0, 1, 0xE728) + track(kEvents), Verdict::Mended},
        {"a division of 0", header(0, 1, 0) + track(kEvents), Verdict::Refused,
         "The MIDI file is damaged: its time division is 0"},
        {"SMPTE of 0 ticks", header(0, 1, 0xE700) + track(kEvents), Verdict::Refused,
         "The MIDI file is damaged: its SMPTE time division is 0"},
        {"a song of 142 years", header(0, 1, 1) + track(hex("00 ff5103 ffffff 00 903c64 ffffff7f 803c00 ffffff7f 903c64 00 ff2f00")),
         Verdict::Refused, "The MIDI file is damaged: it would play for longer than a day"},
        {"format 2", header(2, 1, 500) + track(kEvents), Verdict::Refused,
         "The MIDI file holds independent patterns (format 2), which this player does not play"},
        {"an unknown format", header(7, 1, 500) + track(kEvents), Verdict::Refused,
         "The MIDI file is damaged: its format is unknown"},
        {"no track", header(0, 1, 500), Verdict::Refused, "The MIDI file is damaged: it holds no track"},
        {"a song of no length", header(0, 1, 500) + track(hex("00 903c64 00 803c00 00 ff2f00")), Verdict::Refused,
         "The MIDI file holds nothing to play"},
        {"a header past the end", "MThd" + be(0xFFFFFFFF, 4) + be(0, 2) + be(1, 2) + be(500, 2), Verdict::Refused,
         "The MIDI file is damaged: its header runs past the end of the file"},
        {"a header too short", "MThd" + be(4, 4) + be(0, 2) + be(1, 2) + track(kEvents), Verdict::Refused,
         "The MIDI file is damaged: its header is too short"},
        {"an RMID wrapper with no data", "RIFF" + le32(12) + "RMID" + "LIST" + le32(0), Verdict::Refused,
         "The MIDI file is damaged: its RIFF wrapper holds no MIDI data"},
        {"an ID3 tag past the end", "ID3" + hex("030000 00007f7f") + kSong, Verdict::Refused,
         "The MIDI file is damaged: its ID3 tag runs past the end of the file"},
    };
}

TEST(MidiReader, LetsThroughMendsOrRefusesEachFile)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const MidiReading reading = readMidi(c.file);
        EXPECT_EQ(reading.verdict, c.verdict);
        EXPECT_EQ(reading.fault, c.fault);
        if (reading.verdict == Verdict::Mended) {
            // A fatal check: if it fails, the test ends here and the remaining rows are not tried.
            ASSERT_TRUE(looksLikeMidi(reading.clean));
            // Reading the result a second time shows that mending settles in one pass: nothing is
            // left to mend, and the length matches the one told for the damaged file.
            const MidiReading again = readMidi(reading.clean);
            EXPECT_EQ(again.verdict, Verdict::Whole) << "the mended file reads whole";
            EXPECT_EQ(again.lengthUs, reading.lengthUs);
        } else {
            // Only a mended file comes with bytes of its own. For a whole one the caller goes on
            // with the bytes it passed in.
            EXPECT_TRUE(reading.clean.empty());
        }
    }
}

TEST(MidiReader, MendingKeepsTheNotesAndTheirTiming)
{
    // The notes of kEvents, each with its own status byte.
    const std::string notes = hex("00 903c64 64 803c00 00 904064 64 904000");
    // These messages carry none, one or two data bytes. Dropping the status alone would leave the
    // data bytes behind to be taken for something else.
    for (const char *system : {"f8", "fe", "f4", "f6", "f10a", "f32a", "f21020"}) {
        SCOPED_TRACE(system);
        // The first 7 bytes of kEvents are the tempo event, written out again here so that the
        // system message can stand between it and the first note. The 00 before the message is its
        // delta time.
        const std::string events = hex("00 ff5103 07a120 00") + hex(system) + kEvents.substr(7);
        const MidiReading reading = readMidi(header(0, 1, 500) + track(events));
        ASSERT_EQ(reading.verdict, Verdict::Mended);
        // The match must be unbroken, so it also proves that the deltas are unchanged and that the
        // last event, 64 4000 in the input, has gained its 90.
        EXPECT_NE(reading.clean.find(notes), std::string::npos);
        // 200 ticks at 500000 / 500 = 1000 us each.
        EXPECT_EQ(reading.lengthUs, 200000);
    }
    // The same song unmended gives the same length, so the system messages added no time.
    const MidiReading whole = readMidi(kSong);
    EXPECT_EQ(whole.lengthUs, 200000);
    // The wrapper's content is handed on byte for byte.
    const MidiReading unwrapped = readMidi("ID3" + hex("040000 00000000") + kSong);
    // The song keeps its running status here: taking off a wrapper does not rewrite the events
    // inside it.
    EXPECT_EQ(unwrapped.clean, kSong);
}

TEST(MidiReader, TurnsAnSmpteDivisionIntoTicksAtASecondAQuarter)
{
    // 25 frames of 40 ticks: 1000 ticks a second, so 200 ticks are 200 ms
    // whatever the file's own tempo says; 29 stands for 29.97 frames.
    for (const auto &[division, ticks, tempoUs] : {std::tuple{0xE728u, 1000u, 1000000u},
                                                   std::tuple{0xE350u, 2400u, 1001000u}}) {
        // The high byte is the negated frame rate and the low byte the ticks a frame: E7 28 is 25
        // and 40, E3 50 is 29 and 80. The latter gives 30 * 80 = 2400 ticks in a quarter of 1.001
        // s.
        const MidiReading reading = readMidi(header(0, 1, division) + track(kEvents));
        ASSERT_EQ(reading.verdict, Verdict::Mended);
        // The division is the last field of the 14-byte header.
        EXPECT_EQ(reading.clean.substr(12, 2), be(ticks, 2));
        // The first event of the track starts at 14 + 8 = 22. The new tempo must stand there,
        // ahead of any note.
        EXPECT_EQ(reading.clean.substr(22, 7), hex("00 ff5103") + be(tempoUs, 3));
        // Whole-number division drops the fraction: 200 * 1001000 / 2400 is 83416, and the reader
        // must round down likewise.
        EXPECT_EQ(reading.lengthUs, std::int64_t(200) * tempoUs / ticks);
    }
}

TEST(MidiReader, TellsMidiFilesFromOthersByTheirStart)
{
    EXPECT_TRUE(looksLikeMidi(kSong.substr(0, 4)));
    // The form type after the size decides. The size of 100 runs well past these 12 bytes and does
    // not count against the file.
    EXPECT_TRUE(looksLikeMidi("RIFF" + le32(100) + "RMID"));
    EXPECT_TRUE(looksLikeMidi("ID3" + hex("030000 00000000") + kSong));
    // A tag alone proves nothing, since MP3 files carry it too; what follows it has to be a MIDI
    // header.
    EXPECT_FALSE(looksLikeMidi("ID3" + hex("030000 00000000") + hex("fffb9064")));
    EXPECT_FALSE(looksLikeMidi("RIFF" + le32(100) + "WAVE"));
    EXPECT_FALSE(looksLikeMidi(""));
}

} // namespace

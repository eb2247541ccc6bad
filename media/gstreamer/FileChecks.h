#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// What the media device reads of a file itself before GStreamer sees it
// (FileGate runs them; MidiReader reads MIDI files): checks that keep a file
// from blocking or hanging GStreamer, and a length GStreamer gets wrong.
// Paths are file-system bytes; name is how errors name the file. The checks
// raise PlayerError.

// A missing, unreadable or special file (a FIFO would block the open for ever).
void requireReadableFile(const QByteArray &path, const QString &name);
// A data chunk of plain samples that the device reads itself: GStreamer
// 1.22's WAV parser reads no more than 2 GiB - 1 bytes of one, and then takes
// the sound after it for chunk headers.
struct WavSamples {
    enum class Encoding { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64, ALaw, MuLaw };
    Encoding encoding = Encoding::Signed16;
    unsigned channels = 0;
    std::uint32_t rate = 0;
    unsigned frameBytes = 1;
    // Which speakers the channels feed, in WAVE_FORMAT_EXTENSIBLE's bits; 0
    // when the file does not say.
    std::uint32_t channelMask = 0;
    // The bytes of sound: the data chunk's, as far as the file holds them,
    // in whole frames.
    std::int64_t offset = 0;
    std::uint64_t size = 0;
};
// The data chunk is read by the device when it holds more than this.
inline constexpr std::uint64_t kLargestParsedWavData = 0x7FFFFFFF;

// What the device reads of a WAV's header, in one walk over its chunks.
struct WavFacts {
    // Whether the header describes sound the pipeline converts to its one
    // output format: a fmt chunk of a known encoding and sane figures, then
    // a data chunk with sound in the file. Only such a WAV may join the file
    // playing; any other takes the ordinary way, where its open tells what
    // is wrong with it.
    bool mayJoin = false;
    // Whether the file must be pushed to the WAV parser rather than pulled:
    // any WAV but one whose data chunk is even-sized and wholly inside the
    // file, as is every chunk after it (pulled, GStreamer's parser reads an
    // odd-sized data chunk that ends the file as empty, and spins for ever
    // on a chunk after the data that the file cuts short). Nothing else is a
    // WAV, so it is never pushed.
    bool needsPushedReading = false;
    // The true length of an IMA or MS ADPCM WAV; nothing for any other file.
    std::optional<std::int64_t> adpcmLengthMs;
    // A data chunk of plain samples larger than GStreamer's WAV parser reads.
    std::optional<WavSamples> largeSamples;
};
WavFacts readWavFacts(const QByteArray &path);

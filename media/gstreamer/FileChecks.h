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
};
WavFacts readWavFacts(const QByteArray &path);

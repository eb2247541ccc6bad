#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <sys/types.h>

// The one walk over a WAV's chunks that the WAV checks share, so that each
// check says only what it looks for in the chunks.

// A value stored least significant byte first, as RIFF stores its numbers.
std::uint32_t littleEndian(const unsigned char *bytes, int count);

// One chunk as its header tells it. The size is the header's word (for the
// data chunk of an RF64 or BW64 file, the ds64 chunk's): a file cut short, or
// a hostile one, may make it run past the file's end.
struct WavChunk {
    int fd = -1;
    off_t fileSize = 0;
    char id[4] = {};
    std::uint64_t size = 0;
    off_t body = 0; // where the chunk's bytes start

    bool is(const char (&name)[5]) const;
    // Whether the size runs past the end of the file.
    bool cutShort() const { return size > std::uint64_t(fileSize - body); }
    // The first count bytes of the body; false unless all of them were read.
    bool readBody(unsigned char *out, std::size_t count) const;
};

// Whether the file's first bytes open a WAV: RIFF, or RF64 and BW64 (whose
// ds64 chunk carries the sizes over 4 GiB).
bool startsWav(const unsigned char *first12);

// Opens the file once and calls visit with each chunk in turn, until visit
// returns false or the next chunk header does not fit in the file or cannot
// be read. Each step moves past the body and its pad byte, so every visit is
// at least 8 bytes further on and the walk ends at the file's end whatever
// the sizes say. False, with no visit, for a file that cannot be opened or
// is no WAV.
bool walkWavChunks(const QByteArray &path, const std::function<bool(const WavChunk &)> &visit);

// The figures of a fmt chunk's first 16 bytes.
struct WavFormat {
    unsigned tag = 0;
    unsigned channels = 0;
    std::uint32_t rate = 0;
    unsigned blockAlign = 0;
    unsigned bits = 0;
};
// Nothing when the chunk is too small to hold them or they cannot be read.
std::optional<WavFormat> readWavFormat(const WavChunk &chunk);

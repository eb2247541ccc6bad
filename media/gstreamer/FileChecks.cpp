#include "FileChecks.h"

#include "PlayerError.h"
#include "WavChunks.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO or a device would block the state change that opens it for ever,
// and GStreamer's texts for these cases are vague, so they are caught here.
void requireReadableFile(const QByteArray &path, const QString &name)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        throw PlayerError(name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(info.st_mode))
        throw PlayerError(name + QStringLiteral(": Is a folder, not a file"));
    if (!S_ISREG(info.st_mode))
        throw PlayerError(name + QStringLiteral(": Not a regular file"));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw PlayerError(name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
}

namespace {

constexpr unsigned kMsAdpcm = 0x0002;
constexpr unsigned kImaAdpcm = 0x0011;

// The length of an ADPCM data chunk: the fact chunk's sample count (0 when
// there is none), bounded by the whole blocks of data the decoder will play.
std::optional<std::int64_t> adpcmDataLengthMs(const WavFormat &format, std::uint32_t factFrames, const WavChunk &data)
{
    // Each channel's block starts with a header of whole samples.
    const unsigned headerBytes = format.tag == kImaAdpcm ? 4 : 7;
    if (format.channels == 0 || format.rate == 0 || format.blockAlign <= headerBytes * format.channels)
        return std::nullopt;
    const std::int64_t samplesPerBlock = std::int64_t(format.blockAlign - headerBytes * format.channels) * 2 /
                                             format.channels +
                                         (format.tag == kImaAdpcm ? 1 : 2);
    const auto bytes = std::int64_t(std::min<std::uint64_t>(data.size, std::uint64_t(data.fileSize - data.body)));
    std::int64_t frames = bytes / format.blockAlign * samplesPerBlock;
    if (factFrames > 0)
        frames = std::min<std::int64_t>(frames, factFrames);
    if (frames <= 0)
        return std::nullopt;
    return frames * 1000 / format.rate;
}

// Whether a fmt chunk names a known encoding with sane figures, by each
// encoding's own rule: whole samples in a block, ADPCM's block headers, the
// extension an extensible format names.
bool joinableFormat(const WavFormat &format, std::uint32_t chunkSize)
{
    const unsigned tag = format.tag;
    constexpr unsigned kKnownTags[] = {0x0001, kMsAdpcm, 0x0003, 0x0006, 0x0007, kImaAdpcm, 0xFFFE};
    const bool figures = std::find(std::begin(kKnownTags), std::end(kKnownTags), tag) != std::end(kKnownTags) &&
                         format.channels >= 1 && format.channels <= 8 && format.rate >= 1000 &&
                         format.rate <= 768000 && format.blockAlign >= 1 && format.bits >= 4 && format.bits <= 64;
    const bool pcm = tag == 0x0001 || tag == 0x0003 || tag == 0x0006 || tag == 0x0007;
    const bool adpcm = tag == kMsAdpcm || tag == kImaAdpcm;
    return figures && (!pcm || format.blockAlign == format.channels * ((format.bits + 7) / 8)) &&
           (!adpcm || (chunkSize >= 20 && format.blockAlign > (tag == kImaAdpcm ? 4u : 7u) * format.channels)) &&
           (tag != 0xFFFE || chunkSize >= 40);
}

// GStreamer's RIFF code reports about half the length of an ADPCM WAV, so
// its length is read from the header.
struct AdpcmLength {
    std::optional<WavFormat> format;
    std::uint32_t factFrames = 0;
    std::optional<std::int64_t> length;

    bool operator()(const WavChunk &chunk)
    {
        if (chunk.is("fmt ")) {
            format = readWavFormat(chunk);
            return format && (format->tag == kMsAdpcm || format->tag == kImaAdpcm);
        }
        if (chunk.is("fact")) {
            unsigned char fact[4];
            if (chunk.size >= sizeof fact && chunk.readBody(fact, sizeof fact))
                factFrames = littleEndian(fact, 4);
        } else if (chunk.is("data")) {
            if (format)
                length = adpcmDataLengthMs(*format, factFrames, chunk);
            return false;
        }
        return true;
    }
};

// A chunk's id is four printable characters; anything else after the data
// (the zeros of a file longer than its header says) is no chunk, and
// walking it 8 bytes at a time would take minutes over gigabytes.
bool namesAChunk(const WavChunk &chunk)
{
    return std::all_of(std::begin(chunk.id), std::end(chunk.id), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The chunks after the data looked at, at most: real files have a few.
constexpr int kMostChunksAfterData = 256;

struct PushedReading {
    bool pushed = true;
    bool dataSeen = false;
    int afterData = 0;

    bool operator()(const WavChunk &chunk)
    {
        if (chunk.is("data") && !dataSeen) {
            dataSeen = true;
            pushed = (chunk.size & 1) != 0 || chunk.cutShort();
            return !pushed;
        }
        if (dataSeen && (!namesAChunk(chunk) || ++afterData > kMostChunksAfterData))
            return false;
        // Pulled, the parser spins for ever on a chunk after the data that
        // the file cuts short.
        if (dataSeen && chunk.cutShort()) {
            pushed = true;
            return false;
        }
        return true;
    }
};

struct JoinCheck {
    bool format = false;
    bool mayJoin = false;

    bool operator()(const WavChunk &chunk)
    {
        if (chunk.is("fmt ")) {
            const std::optional<WavFormat> figures = readWavFormat(chunk);
            format = figures && joinableFormat(*figures, chunk.size);
            return figures.has_value();
        }
        if (chunk.is("data")) {
            mayJoin = format && chunk.size > 0 && chunk.body < chunk.fileSize;
            return false;
        }
        return true;
    }
};

// The encodings a data chunk over 2 GiB is read in by the device: plain
// samples, which need no parser to play from any byte of a whole frame.
std::optional<WavSamples::Encoding> plainEncoding(unsigned tag, unsigned bytesPerSample)
{
    using E = WavSamples::Encoding;
    switch (tag) {
    case 0x0001:
        switch (bytesPerSample) {
        case 1: return E::Unsigned8;
        case 2: return E::Signed16;
        case 3: return E::Signed24;
        case 4: return E::Signed32;
        default: return std::nullopt;
        }
    case 0x0003:
        if (bytesPerSample == 4)
            return E::Float32;
        if (bytesPerSample == 8)
            return E::Float64;
        return std::nullopt;
    case 0x0006: return bytesPerSample == 1 ? std::optional(E::ALaw) : std::nullopt;
    case 0x0007: return bytesPerSample == 1 ? std::optional(E::MuLaw) : std::nullopt;
    default: return std::nullopt;
    }
}

struct LargeSamples {
    std::optional<WavSamples> format;
    std::optional<WavSamples> found;

    bool operator()(const WavChunk &chunk)
    {
        if (chunk.is("fmt ")) {
            format.reset();
            const std::optional<WavFormat> figures = readWavFormat(chunk);
            if (!figures || figures->channels == 0 || figures->rate == 0 ||
                figures->blockAlign % figures->channels != 0)
                return true;
            unsigned tag = figures->tag;
            std::uint32_t mask = 0;
            // WAVE_FORMAT_EXTENSIBLE: the speakers' bits, and the encoding's
            // tag in the first two bytes of its sub-format.
            unsigned char extensible[40];
            if (tag == 0xFFFE) {
                if (chunk.size < sizeof extensible || !chunk.readBody(extensible, sizeof extensible))
                    return true;
                mask = littleEndian(extensible + 20, 4);
                tag = littleEndian(extensible + 24, 2);
            }
            const std::optional<WavSamples::Encoding> encoding =
                plainEncoding(tag, figures->blockAlign / figures->channels);
            if (encoding && figures->channels <= 64)
                format = WavSamples{*encoding, figures->channels, figures->rate, figures->blockAlign, mask, 0, 0};
            // Its bits only name the channels when there are as many.
            if (format && std::popcount(mask) != int(figures->channels))
                format->channelMask = 0;
            return true;
        }
        if (chunk.is("data")) {
            const std::uint64_t held = std::min<std::uint64_t>(chunk.size, std::uint64_t(chunk.fileSize - chunk.body));
            if (format && chunk.size > kLargestParsedWavData) {
                found = format;
                found->offset = chunk.body;
                found->size = held / format->frameBytes * format->frameBytes;
            }
            return false;
        }
        return true;
    }
};

} // namespace

// One walk serves the checks: each sees the chunks until it has its
// answer, and the walk ends once all have, so a slow file is read once.
WavFacts readWavFacts(const QByteArray &path)
{
    AdpcmLength adpcm;
    PushedReading pushed;
    JoinCheck join;
    LargeSamples large;
    bool adpcmLooks = true;
    bool pushedLooks = true;
    bool joinLooks = true;
    bool largeLooks = true;
    const bool wav = walkWavChunks(path, [&](const WavChunk &chunk) {
        adpcmLooks = adpcmLooks && adpcm(chunk);
        pushedLooks = pushedLooks && pushed(chunk);
        joinLooks = joinLooks && join(chunk);
        largeLooks = largeLooks && large(chunk);
        return adpcmLooks || pushedLooks || joinLooks || largeLooks;
    });
    return {join.mayJoin, wav && pushed.pushed, adpcm.length, large.found};
}

#include "FileChecks.h"

#include "PlayerError.h"

#include <algorithm>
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

std::uint32_t littleEndian(const unsigned char *bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// GStreamer's RIFF code reports about half the length of an ADPCM WAV, so
// its length is read from the header: the fact chunk's sample count,
// bounded by the whole blocks of data the decoder will play. Nothing for
// other files.
std::optional<std::int64_t> adpcmLengthMs(int fd)
{
    constexpr unsigned kMsAdpcm = 0x0002;
    constexpr unsigned kImaAdpcm = 0x0011;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    const off_t fileSize = info.st_size;
    auto readAt = [&](off_t offset, unsigned char *out, size_t size) {
        return ::pread(fd, out, size, offset) == ssize_t(size);
    };
    unsigned char riff[12];
    if (!readAt(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;

    unsigned format = 0, channels = 0, blockAlign = 0;
    std::uint32_t rate = 0, factFrames = 0;
    for (off_t offset = 12; offset + 8 <= fileSize;) {
        unsigned char chunk[8];
        if (!readAt(offset, chunk, sizeof chunk))
            return std::nullopt;
        const std::uint32_t size = littleEndian(chunk + 4, 4);
        const off_t body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < sizeof fmt || !readAt(body, fmt, sizeof fmt))
                return std::nullopt;
            format = littleEndian(fmt, 2);
            if (format != kMsAdpcm && format != kImaAdpcm)
                return std::nullopt;
            channels = littleEndian(fmt + 2, 2);
            rate = littleEndian(fmt + 4, 4);
            blockAlign = littleEndian(fmt + 12, 2);
        } else if (std::memcmp(chunk, "fact", 4) == 0) {
            unsigned char fact[4];
            if (size >= sizeof fact && readAt(body, fact, sizeof fact))
                factFrames = littleEndian(fact, 4);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Each channel's block starts with a header of whole samples.
            const unsigned headerBytes = format == kImaAdpcm ? 4 : 7;
            if (format == 0 || channels == 0 || rate == 0 || blockAlign <= headerBytes * channels)
                return std::nullopt;
            const std::int64_t samplesPerBlock =
                std::int64_t(blockAlign - headerBytes * channels) * 2 / channels + (format == kImaAdpcm ? 1 : 2);
            const std::int64_t bytes = std::min<std::int64_t>(size, fileSize - body);
            std::int64_t frames = bytes / blockAlign * samplesPerBlock;
            if (factFrames > 0)
                frames = std::min<std::int64_t>(frames, factFrames);
            if (frames <= 0)
                return std::nullopt;
            return frames * 1000 / rate;
        }
        offset = body + off_t(size) + off_t(size & 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> adpcmWavLengthMs(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const std::optional<std::int64_t> length = adpcmLengthMs(fd);
    ::close(fd);
    return length;
}

bool wavNeedsPushedReading(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    unsigned char riff[12];
    const bool wav = ::fstat(fd, &info) == 0 && ::pread(fd, riff, sizeof riff, 0) == ssize_t(sizeof riff) &&
                     std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(riff + 8, "WAVE", 4) == 0;
    bool pushed = wav;
    bool dataSeen = false;
    for (off_t offset = 12; wav && offset + 8 <= info.st_size;) {
        unsigned char chunk[8];
        if (::pread(fd, chunk, sizeof chunk, offset) != ssize_t(sizeof chunk))
            break;
        const std::uint32_t size = littleEndian(chunk + 4, 4);
        const off_t body = offset + 8;
        if (std::memcmp(chunk, "data", 4) == 0 && !dataSeen) {
            pushed = (size & 1) != 0 || body + off_t(size) > info.st_size;
            if (pushed)
                break;
            dataSeen = true;
        } else if (dataSeen && body + off_t(size) > info.st_size) {
            // Pulled, the parser spins for ever on a chunk after the data
            // that the file cuts short.
            pushed = true;
            break;
        }
        offset = body + off_t(size) + off_t(size & 1);
    }
    ::close(fd);
    return pushed;
}

bool wavMayJoin(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    unsigned char riff[12];
    const bool wav = ::fstat(fd, &info) == 0 && ::pread(fd, riff, sizeof riff, 0) == ssize_t(sizeof riff) &&
                     std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(riff + 8, "WAVE", 4) == 0;
    bool format = false;
    bool mayJoin = false;
    for (off_t offset = 12; wav && offset + 8 <= info.st_size;) {
        unsigned char chunk[8];
        if (::pread(fd, chunk, sizeof chunk, offset) != ssize_t(sizeof chunk))
            break;
        const std::uint32_t size = littleEndian(chunk + 4, 4);
        const off_t body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < sizeof fmt || ::pread(fd, fmt, sizeof fmt, body) != ssize_t(sizeof fmt))
                break;
            const unsigned tag = littleEndian(fmt, 2);
            const unsigned channels = littleEndian(fmt + 2, 2);
            const std::uint32_t rate = littleEndian(fmt + 4, 4);
            const unsigned blockAlign = littleEndian(fmt + 12, 2);
            const unsigned bits = littleEndian(fmt + 14, 2);
            constexpr unsigned kKnownTags[] = {0x0001, 0x0002, 0x0003, 0x0006, 0x0007, 0x0011, 0xFFFE};
            const bool figures = std::find(std::begin(kKnownTags), std::end(kKnownTags), tag) != std::end(kKnownTags) &&
                                 channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 768000 &&
                                 blockAlign >= 1 && bits >= 4 && bits <= 64;
            // Each encoding's own rule: whole samples in a block, ADPCM's
            // block headers, the extension an extensible format names.
            const bool pcm = tag == 0x0001 || tag == 0x0003 || tag == 0x0006 || tag == 0x0007;
            const bool adpcm = tag == 0x0002 || tag == 0x0011;
            format = figures && (!pcm || blockAlign == channels * ((bits + 7) / 8)) &&
                     (!adpcm || (size >= 20 && blockAlign > (tag == 0x0011 ? 4u : 7u) * channels)) &&
                     (tag != 0xFFFE || size >= 40);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            mayJoin = format && size > 0 && body < info.st_size;
            break;
        }
        offset = body + off_t(size) + off_t(size & 1);
    }
    ::close(fd);
    return mayJoin;
}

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

std::uint32_t bigEndian32(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

} // namespace

// GStreamer 1.22's midiparse adds 8 to a chunk's length in 32 bits: a track
// length of 0xFFFFFFF9 or more wraps, and it then reads far past its buffer,
// spinning or crashing in a thread no state change can stop. It refuses any
// other chunk that runs past the end, so refusing them all here loses no
// file it would play, and says why.
void requireWholeMidiChunks(const QByteArray &path, const QString &name)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info {};
    const off_t fileSize = ::fstat(fd, &info) == 0 ? info.st_size : 0;
    const char *damage = nullptr;
    unsigned char chunk[8];
    if (::pread(fd, chunk, 4, 0) == 4 && std::memcmp(chunk, "MThd", 4) == 0) {
        // A tail too short for a chunk's header is midiparse's to refuse.
        for (off_t offset = 0; offset + 8 <= fileSize; offset += 8 + off_t(bigEndian32(chunk + 4))) {
            if (::pread(fd, chunk, sizeof chunk, offset) != ssize_t(sizeof chunk))
                break;
            if (off_t(bigEndian32(chunk + 4)) > fileSize - offset - 8) {
                damage = std::memcmp(chunk, "MTrk", 4) == 0   ? "a track runs past the end of the file"
                         : std::memcmp(chunk, "MThd", 4) == 0 ? "its header runs past the end of the file"
                                                              : "a chunk runs past the end of the file";
                break;
            }
        }
    }
    ::close(fd);
    if (damage)
        throw PlayerError(name + QStringLiteral(": The MIDI file is damaged: ") + QString::fromLatin1(damage));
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

namespace {

// The file's first bytes; fewer when it is shorter.
QByteArray headerOf(const QByteArray &path, int size)
{
    QByteArray header(size, '\0');
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    const ssize_t got = ::read(fd, header.data(), size_t(size));
    ::close(fd);
    header.resize(got > 0 ? int(got) : 0);
    return header;
}

} // namespace

bool isAviFile(const QByteArray &path)
{
    const QByteArray header = headerOf(path, 12);
    return header.size() == 12 && header.startsWith("RIFF") && header.mid(8, 4) == "AVI ";
}

bool isMidiFile(const QByteArray &path)
{
    return headerOf(path, 4) == "MThd";
}

bool mayFollowWithoutGap(const QByteArray &path)
{
    try {
        requireReadableFile(path, {});
        requireWholeMidiChunks(path, {});
    } catch (const PlayerError &) {
        return false;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    unsigned char header[12] = {};
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    const bool wav = got == 12 && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
    const bool midi = got >= 4 && std::memcmp(header, "MThd", 4) == 0;
    return wav || midi;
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
    for (off_t offset = 12; wav && offset + 8 <= info.st_size;) {
        unsigned char chunk[8];
        if (::pread(fd, chunk, sizeof chunk, offset) != ssize_t(sizeof chunk))
            break;
        const std::uint32_t size = littleEndian(chunk + 4, 4);
        const off_t body = offset + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            pushed = (size & 1) != 0 || body + off_t(size) > info.st_size;
            break;
        }
        offset = body + off_t(size) + off_t(size & 1);
    }
    ::close(fd);
    return pushed;
}

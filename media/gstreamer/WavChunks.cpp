#include "WavChunks.h"

#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::uint32_t littleEndian(const unsigned char *bytes, int count)
{
    std::uint32_t value = 0;
    // The highest byte goes in first: 44 AC 00 00 gives 0xAC44, 44100.
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

bool WavChunk::is(const char (&name)[5]) const
{
    return std::memcmp(id, name, 4) == 0;
}

bool WavChunk::readBody(unsigned char *out, std::size_t count) const
{
    return ::pread(fd, out, count, body) == ssize_t(count);
}

bool startsWav(const unsigned char *first12)
{
    return (std::memcmp(first12, "RIFF", 4) == 0 || std::memcmp(first12, "RF64", 4) == 0 ||
            std::memcmp(first12, "BW64", 4) == 0) &&
           std::memcmp(first12 + 8, "WAVE", 4) == 0;
}

bool walkWavChunks(const QByteArray &path, const std::function<bool(const WavChunk &)> &visit)
{
    // Non-blocking: a FIFO named like a WAV must not hold the caller.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    unsigned char riff[12];
    const bool wav =
        ::fstat(fd, &info) == 0 && ::pread(fd, riff, sizeof riff, 0) == ssize_t(sizeof riff) && startsWav(riff);
    WavChunk chunk;
    chunk.fd = fd;
    chunk.fileSize = info.st_size;
    // RF64's ds64 chunk, first after the header, holds the data chunk's true
    // size, whose own word then reads 0xFFFFFFFF.
    std::optional<std::uint64_t> ds64DataSize;
    for (off_t offset = 12; wav && offset + 8 <= chunk.fileSize;) {
        unsigned char header[8];
        if (::pread(fd, header, sizeof header, offset) != ssize_t(sizeof header))
            break;
        std::memcpy(chunk.id, header, sizeof chunk.id);
        chunk.size = littleEndian(header + 4, 4);
        chunk.body = offset + 8;
        if (chunk.is("ds64")) {
            unsigned char sizes[16];
            if (chunk.size >= sizeof sizes && chunk.readBody(sizes, sizeof sizes))
                ds64DataSize = std::uint64_t(littleEndian(sizes + 12, 4)) << 32 | littleEndian(sizes + 8, 4);
        } else if (chunk.is("data") && chunk.size == 0xFFFFFFFFu && ds64DataSize) {
            chunk.size = *ds64DataSize;
        }
        if (!visit(chunk))
            break;
        // A chunk that runs to the file's end or past it is the last (an RF64
        // size may be any 64-bit figure).
        if (chunk.cutShort() || chunk.size == std::uint64_t(chunk.fileSize - chunk.body))
            break;
        // An odd-sized chunk is followed by a pad byte.
        offset = chunk.body + off_t(chunk.size) + off_t(chunk.size & 1);
    }
    ::close(fd);
    return wav;
}

std::optional<WavFormat> readWavFormat(const WavChunk &chunk)
{
    unsigned char fmt[16];
    // In a smaller chunk, the read would take bytes of the next one for figures.
    if (chunk.size < sizeof fmt || !chunk.readBody(fmt, sizeof fmt))
        return std::nullopt;
    WavFormat format;
    format.tag = littleEndian(fmt, 2);
    format.channels = littleEndian(fmt + 2, 2);
    format.rate = littleEndian(fmt + 4, 4);
    format.blockAlign = littleEndian(fmt + 12, 2);
    format.bits = littleEndian(fmt + 14, 2);
    return format;
}

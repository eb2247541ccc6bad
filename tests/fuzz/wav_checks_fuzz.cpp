// The WAV checks (the ADPCM length, whether the parser must be pushed, a
// data chunk too large for the parser) and
// the gate's first look at a file, on any bytes held as a file in memory.
#include "FileChecks.h"
#include "PlayerError.h"
#include "WavChunks.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static const int fd = ::memfd_create("wav-fuzz", MFD_CLOEXEC);
    static const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();
    requireReadableFile(path, QStringLiteral("fuzz.wav"));
    const WavFacts facts = readWavFacts(path);
    if (facts.adpcmLengthMs && *facts.adpcmLengthMs < 0)
        std::abort();
    const bool pushed = facts.needsPushedReading;
    if (facts.mayJoin && !pushed && size < 44)
        std::abort(); // a joining WAV holds a header and sound
    const bool wav = size >= 12 && startsWav(data);
    if (pushed && !wav)
        std::abort();
    // The samples the device reads itself lie inside the file, in whole
    // frames, and only where the parser would not read them all.
    if (const std::optional<WavSamples> &samples = facts.largeSamples;
        samples && (!wav || samples->frameBytes == 0 || samples->size % samples->frameBytes != 0 ||
                    samples->offset < 12 || std::uint64_t(samples->offset) + samples->size > size))
        std::abort();
    return 0;
}

// Opening a WAV whatever its size: open-to-playing of a 4 GB RIFF WAV and a
// 4.5 GB RF64 WAV (their data chunks larger than GStreamer's WAV parser
// reads, so the device reads their samples itself) against a 4 MB WAV of
// the same format, through sinks that run in real time. The large files are
// sparse: a header, then a hole.
//
//   build/bench/wav_open_bench

#include "GstMediaDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

const MediaSinks kRealTimeSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")};

void putLe(std::string &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// CD sound (16-bit stereo at 44.1 kHz) of dataBytes, all silence.
void writeSilentWav(const QString &path, std::uint64_t dataBytes, bool rf64)
{
    std::string header = rf64 ? "RF64" : "RIFF";
    const std::uint64_t riffSize = 4 + (rf64 ? 8 + 28 : 0) + 8 + 16 + 8 + dataBytes;
    putLe(header, rf64 ? 0xFFFFFFFF : riffSize, 4);
    header += "WAVE";
    if (rf64) {
        header += "ds64";
        putLe(header, 28, 4);
        putLe(header, riffSize, 8);
        putLe(header, dataBytes, 8);
        putLe(header, dataBytes / 4, 8);
        putLe(header, 0, 4);
    }
    header += "fmt ";
    putLe(header, 16, 4);
    putLe(header, 1, 2);
    putLe(header, 2, 2);
    putLe(header, 44100, 4);
    putLe(header, 44100 * 4, 4);
    putLe(header, 4, 2);
    putLe(header, 16, 2);
    header += "data";
    putLe(header, rf64 ? 0xFFFFFFFF : dataBytes, 4);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, header.data(), header.size()) == ssize_t(header.size()) &&
                         ::ftruncate(fd, off_t(header.size() + dataBytes)) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write the WAV");
}

struct Media {
    QTemporaryDir dir;
    QString small = dir.filePath(QStringLiteral("4MB.wav"));
    QString riff = dir.filePath(QStringLiteral("4GB.wav"));
    QString rf64 = dir.filePath(QStringLiteral("4.5GB-rf64.wav"));
    Media()
    {
        writeSilentWav(small, 4'000'000, false);
        writeSilentWav(riff, 4'000'000'000, false);
        writeSilentWav(rf64, 4'500'000'000, true);
    }
};

Media &media()
{
    static Media files;
    return files;
}

// From the call to open until the position moves.
void openToPlaying(benchmark::State &state, const QString &file)
{
    GstMediaDevice device(kRealTimeSinks);
    device.warmUp();
    device.open(file); // the first open loads the parsers
    device.close();
    while (device.settling()) {
    }
    for (auto _ : state) {
        device.open(file);
        device.play();
        while (device.positionMs() == 0) {
        }
        state.PauseTiming();
        device.close();
        while (device.settling()) {
        }
        state.ResumeTiming();
    }
}

void BM_OpenToPlaying4MBWav(benchmark::State &state) { openToPlaying(state, media().small); }
void BM_OpenToPlaying4GBWav(benchmark::State &state) { openToPlaying(state, media().riff); }
void BM_OpenToPlaying4500MBRf64(benchmark::State &state) { openToPlaying(state, media().rf64); }

BENCHMARK(BM_OpenToPlaying4MBWav)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenToPlaying4GBWav)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenToPlaying4500MBRf64)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The media device's own costs, through sinks that run in real time:
// open-to-playing per kind of file, and what one progress tick reads.
//
//   build-media/bench/device_bench

#include "AviWriter.h"
#include "GstMediaDevice.h"
#include "TestMedia.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const MediaSinks kRealTimeSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")};

struct Media {
    QTemporaryDir dir;
    QString wav = dir.filePath(QStringLiteral("one-second.wav"));
    QString midi = dir.filePath(QStringLiteral("tune.mid"));
    QString avi = dir.filePath(QStringLiteral("clip.avi"));
    QString longWav = dir.filePath(QStringLiteral("ten-seconds.wav"));
    Media()
    {
        testmedia::writeTone(wav, 440, 1000);
        testmedia::writeMidi(midi, {{60, 300}, {64, 300}, {67, 400}});
        testmedia::writeAvi(avi, 1000);
        testmedia::writeTone(longWav, 440, 10000);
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
    device.open(file); // the first open loads the decoders
    device.close();
    while (device.settling()) {
    }
    for (auto _ : state) {
        device.open(file);
        device.play();
        while (device.positionMs() == 0) {
        }
        state.PauseTiming();
        // The close is carried out on the engine's thread: the next open
        // starts once it is done, as a file clicked later would.
        device.close();
        while (device.settling()) {
        }
        state.ResumeTiming();
    }
}

void BM_OpenToPlayingWav(benchmark::State &state) { openToPlaying(state, media().wav); }
void BM_OpenToPlayingMidi(benchmark::State &state) { openToPlaying(state, media().midi); }
void BM_OpenToPlayingAvi(benchmark::State &state) { openToPlaying(state, media().avi); }

// mode + position + length, as one tick of the progress timer reads them.
void BM_TickWhilePlaying(benchmark::State &state)
{
    GstMediaDevice device(kRealTimeSinks);
    device.open(media().longWav);
    device.play();
    while (device.positionMs() == 0) {
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.mode());
        benchmark::DoNotOptimize(device.positionMs());
        benchmark::DoNotOptimize(device.lengthMs());
    }
    device.close();
}

BENCHMARK(BM_OpenToPlayingWav)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenToPlayingMidi)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenToPlayingAvi)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);
BENCHMARK(BM_TickWhilePlaying)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(30)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The media device's own costs, through sinks that run in real time:
// open-to-playing per kind of file (also with the player's picture sink, which
// playbin keeps for every file, sound files too), and what one progress tick
// reads.
//
//   build-media/bench/device_bench

#include "AviWriter.h"
#include "GstMediaDevice.h"
#include "TestMedia.h"
#include "VideoOutput.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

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

// The picture window's part, with nothing drawn.
class DiscardedPicture : public VideoOutput {
public:
    void connectDevice(Requests) override {}
    void showFrame(const QString &, const QImage &, QSize) override {}
    void withdraw() override {}
};

// From the call to open until the position moves.
void openToPlaying(benchmark::State &state, const QString &file, bool pictureSink = false)
{
    DiscardedPicture picture;
    GstMediaDevice device(pictureSink ? MediaSinks{kRealTimeSinks.audio, {}} : kRealTimeSinks);
    device.warmUp();
    if (pictureSink)
        device.setVideoOutput(&picture);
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

// A MIDI file of several minutes, new at each round: its loudness is
// measured afresh each time, so the first sound waits for a first estimate.
void BM_OpenToPlayingLongMidi(benchmark::State &state)
{
    GstMediaDevice device(kRealTimeSinks);
    device.warmUp();
    device.open(media().midi);
    device.close();
    static int round = 0; // over all repetitions: every file is new
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = media().dir.filePath(QStringLiteral("long-%1.mid").arg(++round));
        std::vector<testmedia::Note> notes;
        for (int i = 0; i < 1500; ++i)
            notes.push_back({48 + (i * 7 + round) % 36, 120});
        testmedia::writeMidi(file, notes);
        state.ResumeTiming();
        device.open(file);
        device.play();
        while (device.positionMs() == 0) {
        }
        state.PauseTiming();
        device.close();
        state.ResumeTiming();
    }
}

void BM_OpenToPlayingWav(benchmark::State &state) { openToPlaying(state, media().wav); }
void BM_OpenToPlayingMidi(benchmark::State &state) { openToPlaying(state, media().midi); }
void BM_OpenToPlayingAvi(benchmark::State &state) { openToPlaying(state, media().avi); }
void BM_OpenToPlayingWavPictureSink(benchmark::State &state) { openToPlaying(state, media().wav, true); }
void BM_OpenToPlayingAviPictureSink(benchmark::State &state) { openToPlaying(state, media().avi, true); }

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
BENCHMARK(BM_OpenToPlayingLongMidi)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenToPlayingAvi)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenToPlayingWavPictureSink)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenToPlayingAviPictureSink)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true);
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

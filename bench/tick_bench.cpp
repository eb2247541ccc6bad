// The whole progress update, as one 100 ms tick runs it while a file plays
// through the real device.
//
//   QT_QPA_PLATFORM=offscreen build/bench/tick_bench

#include "FileList.h"
#include "GstMediaDevice.h"
#include "PlayerHandlers.h"
#include "PlayerWindow.h"
#include "ProgressGauge.h"
#include "TestMedia.h"
#include "TickTimer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ProgressTickWhilePlaying(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("long.wav"));
    // 120,000 ms of tone: the sinks play in real time, so a run has about two minutes before the
    // file ends.
    testmedia::writeTone(file, 440, 120'000);
    const QString previous = QDir::currentPath();
    // The window is given no folder, so the current directory has to be set before it is built for
    // row 0 to be long.wav.
    QDir::setCurrent(folder.path());
    {
        PlayerWindow form(std::make_unique<GstMediaDevice>(
            MediaSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")}));
        // With the timer off, only the loop below runs ticks, and none lands between the measured
        // ones.
        form.controls().progressTimer->setEnabled(false);
        form.controls().fileList->setItemIndex(0);
        form.handlers().onSelectionChanged();
        QCoreApplication::processEvents();
        for (auto _ : state)
            form.handlers().onProgressTick();
        // At 100 the tone has run out, and ticks of a finished file would distort the figure.
        if (form.controls().progressGauge->Progress() >= 100)
            state.SkipWithError("the file ended during the benchmark");
    }
    // Restored after the window has gone and before the temporary folder is deleted.
    QDir::setCurrent(previous);
}
BENCHMARK(BM_ProgressTickWhilePlaying)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

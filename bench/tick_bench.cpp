// The whole progress update, as one 100 ms tick runs it while a file plays
// through the real device.
//
//   QT_QPA_PLATFORM=offscreen build/bench/tick_bench

#include "GstMediaDevice.h"
#include "TFileListBox.h"
#include "TForm1.h"
#include "TGauge.h"
#include "TTimer.h"
#include "TestMedia.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ProgressTickWhilePlaying(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("long.wav"));
    testmedia::writeTone(file, 440, 120'000);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    {
        TForm1 form(std::make_unique<GstMediaDevice>(
            MediaSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")}));
        form.Timer1->setEnabled(false);
        form.FileListBox1->setItemIndex(0);
        form.FileListBox1Change(form.FileListBox1);
        QCoreApplication::processEvents();
        for (auto _ : state)
            form.Timer1Timer(form.Timer1);
        if (form.Gauge1->Progress() >= 100)
            state.SkipWithError("the file ended during the benchmark");
    }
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

// Moving the list to a folder of 100,000 files by the folder action, as a
// user does by typing the folder's path and leaving the folder box, against
// a plain readdir, filter and sort of the same folder in the same run.
//
//   folder_move_bench
//
// Load from other programs moves both figures between runs; the paired
// benchmark alternates the two, one of each per round, and gives the median
// of the rounds' ratios, which holds steadier. The big folder is made once in /tmp and reused (shared with file_list_bench).

#include "bench_folder.h"

#include "ErrorBox.h"
#include "FakeMediaDevice.h"
#include "FileList.h"
#include "FolderBox.h"
#include "PlayerError.h"
#include "PlayerHandlers.h"
#include "PlayerWindow.h"
#include "TickTimer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bench_folder;

double pairedRatio = 0;

// The window over a scripted device, with a small folder beside the big one:
// each move to the big folder starts from the small one, so every move really
// reads and shows the big folder again. Error boxes are recorded, not shown.
class FolderMoves {
public:
    FolderMoves() : previousDirectory(QDir::currentPath()), big(QString::fromLatin1(kFolder))
    {
        for (const char *name : {"a.wav", "b.mid", "c.avi"}) {
            const QByteArray path = QDir(small.path()).filePath(QString::fromLatin1(name)).toLocal8Bit();
            close(open(path.constData(), O_CREAT | O_WRONLY, 0644));
        }
        ErrorBox::setPresenter([this](const QString &text) { errors << text; });
        form = std::make_unique<PlayerWindow>(std::make_unique<FakeMediaDevice>());
        form->controls().progressTimer->setEnabled(false);
        form->show();
        QCoreApplication::processEvents();
    }

    ~FolderMoves()
    {
        form.reset();
        ErrorBox::setPresenter({});
        QDir::setCurrent(previousDirectory);
    }

    void toSmall() { moveTo(small.path()); }
    void toBig() { moveTo(big); }

    // Empty when the list shows the big folder whole and no error was shown.
    std::string fault() const
    {
        if (!errors.isEmpty())
            return errors.first().toStdString();
        const FileList &list = *form->controls().fileList;
        if (list.Directory() != big || size_t(list.Count()) != plainListing().size())
            return "the list did not show the big folder whole";
        return {};
    }

    int count() const { return form->controls().fileList->Count(); }

private:
    // As the user does it: the path typed into the folder box, then the
    // action that leaving the box runs, then the window's own layout pass.
    void moveTo(const QString &folder)
    {
        form->controls().folderBox->setText(folder);
        form->handlers().applyFolderBox();
        QCoreApplication::processEvents();
    }

    QString previousDirectory;
    QTemporaryDir small;
    QString big;
    QStringList errors;
    std::unique_ptr<PlayerWindow> form;
};

void BM_FolderActionToBigFolder(benchmark::State &state)
{
    FolderMoves moves;
    try {
        for (auto _ : state) {
            state.PauseTiming();
            moves.toSmall();
            state.ResumeTiming();
            moves.toBig();
        }
    } catch (const PlayerError &error) {
        state.SkipWithError(error.what());
        return;
    }
    if (const std::string fault = moves.fault(); !fault.empty())
        state.SkipWithError(fault.c_str());
    state.counters["entries"] = moves.count();
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One plain loop and one folder move per round, alternately.
void BM_PairedRounds(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    FolderMoves moves;
    std::vector<double> plainMs, moveMs, ratios;
    try {
        for (auto _ : state) {
            const Clock::time_point t0 = Clock::now();
            benchmark::DoNotOptimize(plainListing().size());
            const Clock::time_point t1 = Clock::now();
            state.PauseTiming();
            moves.toSmall();
            state.ResumeTiming();
            const Clock::time_point t2 = Clock::now();
            moves.toBig();
            const Clock::time_point t3 = Clock::now();
            plainMs.push_back(ms(t1 - t0));
            moveMs.push_back(ms(t3 - t2));
            ratios.push_back(moveMs.back() / plainMs.back());
        }
    } catch (const PlayerError &error) {
        state.SkipWithError(error.what());
        return;
    }
    if (const std::string fault = moves.fault(); !fault.empty())
        state.SkipWithError(fault.c_str());
    state.counters["plain_ms"] = medianOf(plainMs);
    state.counters["move_ms"] = medianOf(moveMs);
    state.counters["ratio"] = medianOf(ratios);
    pairedRatio = medianOf(ratios);
}

BENCHMARK(BM_PlainReaddirFilterSort)->Unit(benchmark::kMillisecond)->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FolderActionToBigFolder)->Unit(benchmark::kMillisecond)->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PairedRounds)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    makeFolderOnce();
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.medians["BM_PlainReaddirFilterSort"];
    const double move = reporter.medians["BM_FolderActionToBigFolder"];
    if (plain > 0 && move > 0)
        std::printf("folder move / plain loop, medians: %.2f (goal at most 2)\n", move / plain);
    if (pairedRatio > 0)
        std::printf("folder move / plain loop, median of paired rounds: %.2f\n", pairedRatio);
    benchmark::Shutdown();
    return 0;
}

// The list following a folder of 100,000 files on disk: the time from a
// file's rename into the folder to its row in the list, against the time the
// kernel's notification of the same rename takes to reach a plain reader in
// the same run; and, while the folder changes many times a second, how late
// the window's thread answers a 5 ms timer (its longest wait) and what the
// following costs in CPU.
//
//   folder_follow_bench [--benchmark_repetitions=N]
//
// The folder is bench_folder.h's, made once in /tmp; the files renamed in
// and out are taken away again at the end.

#include "FileList.h"
#include "ListingWait.h"
#include "PumpUntil.h"

#include "bench_folder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <time.h>

namespace {

using namespace bench_folder;
using Clock = std::chrono::steady_clock;

std::string inFolder(const std::string &name) { return std::string(kFolder) + "/" + name; }

// Hidden names are never listed: the file waits under one, as a download does.
const std::string kWaiting = inFolder(".follow-bench-waiting.wav");
const std::string kArrived = inFolder("follow-bench-arrived.wav");

double secondsOf(const timespec &t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

double processCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return secondsOf(t);
}

double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return secondsOf(t);
}

struct ShownList {
    FileList list{nullptr};
    ShownList()
    {
        list.resize(208, 165);
        list.show();
        list.setDirectory(QString::fromLatin1(kFolder));
        list.setMask(QString::fromLatin1(kMask));
        waitForListingOf(list);
    }
    bool shows(const char *name) const { return list.Items().contains(QString::fromLatin1(name)); }
};

void BM_RenameIntoTheFolderToItsRow(benchmark::State &state)
{
    close(open(kWaiting.c_str(), O_CREAT | O_WRONLY, 0644));
    ShownList shown;
    for (auto _ : state) {
        const auto renamed = Clock::now();
        std::rename(kWaiting.c_str(), kArrived.c_str());
        if (!pumpUntil([&] { return shown.shows("follow-bench-arrived.wav"); }, 5000))
            state.SkipWithError("the row never came");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - renamed).count());
        // Out again, and a quiet folder before the next rename.
        std::rename(kArrived.c_str(), kWaiting.c_str());
        pumpUntil([&] { return !shown.shows("follow-bench-arrived.wav"); }, 5000);
        pumpUntil([] { return false; }, 300);
    }
    std::remove(kWaiting.c_str());
    state.counters["entries"] = shown.list.Count();
}

// The floor: the same rename's notification, read by a plain reader.
void BM_RenameIntoTheFolderToItsNotification(benchmark::State &state)
{
    close(open(kWaiting.c_str(), O_CREAT | O_WRONLY, 0644));
    const int notify = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(notify, kFolder, IN_MOVED_TO | IN_MOVED_FROM);
    alignas(inotify_event) char buffer[4096];
    for (auto _ : state) {
        const auto renamed = Clock::now();
        std::rename(kWaiting.c_str(), kArrived.c_str());
        pollfd ready{notify, POLLIN, 0};
        poll(&ready, 1, 5000);
        [[maybe_unused]] const ssize_t got = read(notify, buffer, sizeof buffer);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - renamed).count());
        std::rename(kArrived.c_str(), kWaiting.c_str());
        poll(&ready, 1, 5000);
        [[maybe_unused]] const ssize_t again = read(notify, buffer, sizeof buffer);
    }
    close(notify);
    std::remove(kWaiting.c_str());
}

// For 3 s a thread renames files in and out of the folder at the given rate
// (changes a second); the window's thread runs a 5 ms timer meanwhile.
void BM_WindowWhileTheFolderChanges(benchmark::State &state)
{
    const int perSecond = int(state.range(0));
    // As many names as a busy download folder or a copy touches: more than one
    // batch takes name by name at the higher rates.
    constexpr int kFiles = 2048;
    for (int i = 0; i < kFiles; ++i)
        close(open(inFolder(".storm-" + std::to_string(i) + ".wav").c_str(), O_CREAT | O_WRONLY, 0644));
    ShownList shown;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        double stormCpu = 0;
        const double cpuBefore = processCpuSeconds();
        std::thread storm([&] {
            const double cpuStart = threadCpuSeconds();
            const auto start = Clock::now();
            for (long change = 0; !done && perSecond > 0; ++change) {
                const int file = int(change % kFiles);
                const bool in = (change / kFiles) % 2 == 0;
                const std::string hidden = inFolder(".storm-" + std::to_string(file) + ".wav");
                const std::string listed = inFolder("storm-" + std::to_string(file) + ".wav");
                std::rename(in ? hidden.c_str() : listed.c_str(), in ? listed.c_str() : hidden.c_str());
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000000L * (change + 1) / perSecond));
            }
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stormCpu = threadCpuSeconds() - cpuStart;
        });
        double longestMs = 0;
        QElapsedTimer sinceTick;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longestMs = std::max(longestMs, sinceTick.nsecsElapsed() / 1e6 - 5.0);
            sinceTick.restart();
        });
        sinceTick.start();
        ticks.start(5);
        const auto started = Clock::now();
        pumpUntil([] { return false; }, 3000);
        ticks.stop();
        done = true;
        storm.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(longestMs / 1000.0);
        state.counters["longest_wait_ms"] = longestMs;
        state.counters["cpu_s_per_s"] = (processCpuSeconds() - cpuBefore - stormCpu) / seconds;
    }
    for (int i = 0; i < kFiles; ++i) {
        std::remove(inFolder(".storm-" + std::to_string(i) + ".wav").c_str());
        std::remove(inFolder("storm-" + std::to_string(i) + ".wav").c_str());
    }
}

BENCHMARK(BM_RenameIntoTheFolderToItsNotification)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenameIntoTheFolderToItsRow)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WindowWhileTheFolderChanges)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    makeFolderOnce();
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.medians["BM_RenameIntoTheFolderToItsNotification"];
    const double row = reporter.medians["BM_RenameIntoTheFolderToItsRow"];
    if (floor > 0 && row > 0)
        std::printf("rename to row %.1f ms, median; the notification alone %.3f ms\n", row, floor);
    benchmark::Shutdown();
    return 0;
}

// Loading a folder of 100,000 files into the file list, against a plain
// readdir, filter and sort of the same folder in the same run; and the
// resident memory each listed entry costs.
//
//   file_list_bench [--benchmark_repetitions=N]
//
// The folder is made once in /tmp and reused.

#include "FileList.h"
#include "ListingWait.h"

#include "bench_folder.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

using namespace bench_folder;

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The shown list, reloaded and laid out as the window does it.
void BM_FileListBoxLoad(benchmark::State &state)
{
    FileList list(nullptr);
    list.resize(208, 165);
    list.show();
    list.setDirectory(QString::fromLatin1(kFolder));
    list.setMask(QString::fromLatin1(kMask));
    waitForListingOf(list);
    bool lower = false;
    for (auto _ : state) {
        // Listed on a thread of its own; taken when it lands. The mask in the
        // other case lists the same files and has the list read them again.
        lower = !lower;
        const QString mask = QString::fromLatin1(kMask);
        list.setMask(lower ? mask.toLower() : mask);
        waitForListingOf(list);
    }
    state.counters["entries"] = list.Count();
}

// Resident memory of a filled list against the same list empty, per entry.
void BM_FileListBoxResidentBytesPerEntry(benchmark::State &state)
{
    double perEntry = 0;
    int listed = 0;
    for (auto _ : state) {
        FileList list(nullptr);
        list.resize(208, 165);
        list.show();
        list.setDirectory(QString::fromLatin1(kFolder));
        waitForListingOf(list);
        malloc_trim(0);
        const long before = residentBytes();
        list.setMask(QString::fromLatin1(kMask));
        waitForListingOf(list);
        malloc_trim(0);
        const long after = residentBytes();
        listed = list.Count();
        perEntry = double(after - before) / listed;
    }
    state.counters["entries"] = listed;
    state.counters["bytes_per_entry"] = perEntry;
}

BENCHMARK(BM_PlainReaddirFilterSort)->Unit(benchmark::kMillisecond)->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FileListBoxLoad)->Unit(benchmark::kMillisecond)->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FileListBoxResidentBytesPerEntry)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(5)->ReportAggregatesOnly(true);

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
    const double list = reporter.medians["BM_FileListBoxLoad"];
    if (plain > 0 && list > 0)
        std::printf("file list / plain loop, medians: %.2f (goal at most 2)\n", list / plain);
    benchmark::Shutdown();
    return 0;
}

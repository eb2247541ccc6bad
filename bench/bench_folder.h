// The folder of 100,000 files the list benchmarks share, the plain readdir,
// filter and sort loop they are held against, and a reporter that keeps each
// benchmark's median so a ratio can be printed at the end.

#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench_folder {

inline const char *const kFolder = "/tmp/player-bench-100000-files";
inline const int kFileCount = 100000;
inline const char *const kMask = "*.WAV;*.MID;*.AVI";
inline const std::array<const char *, 3> kPatterns = {"*.WAV", "*.MID", "*.AVI"};

// Made once and reused. Five in eight names match the mask, in every case of
// extension.
inline void makeFolderOnce()
{
    const std::string done = std::string(kFolder) + "/.complete";
    if (access(done.c_str(), F_OK) == 0)
        return;
    mkdir(kFolder, 0755);
    const char *extensions[] = {".wav", ".WAV", ".mid", ".avi", ".Mid", ".txt", ".jpg", ".mp3"};
    char name[4096];
    for (int i = 0; i < kFileCount; ++i) {
        std::snprintf(name, sizeof name, "%s/%s_%06d%s", kFolder, i % 3 ? "track" : "Track",
                      (i * 7919) % kFileCount, extensions[i % 8]);
        const int fd = open(name, O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            close(fd);
    }
    close(open(done.c_str(), O_CREAT | O_WRONLY, 0644));
}

inline bool isRegularFile(int folderFd, const dirent *entry)
{
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    return fstatat(folderFd, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// The plain loop the file list is held against.
inline std::vector<std::string> plainListing(const char *folder = kFolder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder);
    if (!dir)
        return names;
    const int folderFd = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const bool matches = std::any_of(kPatterns.begin(), kPatterns.end(), [entry](const char *p) {
            return fnmatch(p, entry->d_name, FNM_CASEFOLD) == 0;
        });
        if (matches && isRegularFile(folderFd, entry))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // The same collation the list sorts with: the user's language, ignoring
    // case, one sort key per name.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, size_t>> keyed;
    keyed.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        keyed.emplace_back(collator.sortKey(QString::fromUtf8(names[i])), i);
    std::sort(keyed.begin(), keyed.end(), [&names](const auto &a, const auto &b) {
        const int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : names[a.second] < names[b.second];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const auto &entry : keyed)
        sorted.push_back(std::move(names[entry.second]));
    return sorted;
}

inline void BM_PlainReaddirFilterSort(benchmark::State &state)
{
    size_t listed = 0;
    for (auto _ : state) {
        std::vector<std::string> names = plainListing();
        listed = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["entries"] = double(listed);
}

class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians;
};

} // namespace bench_folder

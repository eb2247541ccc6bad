#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>

// What the start-up probes report, for bench/startup_vs_minimal_qt.py: the
// monotonic clock at the first paint, then the resident memory once the
// program has idled for a second.
namespace startup_probe {

inline void reportFirstPaint()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("painted %.6f\n", double(now.tv_sec) + double(now.tv_nsec) / 1e9);
    std::fflush(stdout);
}

inline void reportIdleMemoryThenQuit()
{
    QTimer::singleShot(1000, [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    std::printf("rss_kb %s\n", line.mid(6).trimmed().split(' ').first().constData());
            }
        }
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

} // namespace startup_probe

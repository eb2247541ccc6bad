// Opens a file with the media device, plays it to its end and reports where
// it ended: "ended position=<ms> length=<ms>". A PlayerError goes to stderr
// with exit status 1. Used by the end-to-end tests and the CPU benchmark.
//
// With --seconds S it stops after S seconds of playing instead ("stopped
// position=<ms> length=<ms>").
//
//   device_driver FILE [--audio-sink DESC] [--video-sink DESC] [--repeat N] [--seconds S]

#include "FileNames.h"
#include "GstMediaDevice.h"
#include "PlayerError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

int usage()
{
    std::fputs("usage: device_driver FILE [--audio-sink DESC] [--video-sink DESC] [--repeat N] [--seconds S]\n",
               stderr);
    return 2;
}

// Opens the file and waits for the device to carry the open out; raises
// the failure it reports.
void openFile(GstMediaDevice &device, const QString &file)
{
    std::optional<QString> failure;
    device.setFailureListener([&failure](const PlaybackError &error) { failure = error.message; });
    device.open(file);
    while (device.settling()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    if (failure)
        throw PlayerError(*failure);
}

// Plays the open file to its end, bounded by its length and five seconds, or
// for stopAfterMs when that is set.
void playToEnd(GstMediaDevice &device, int stopAfterMs)
{
    QEventLoop loop;
    device.setEndListener([&loop] { loop.quit(); });
    device.play();
    if (stopAfterMs > 0) {
        QTimer::singleShot(stopAfterMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (!device.hasEnded()) {
            device.stop();
            return;
        }
    }
    // Sleeps in the event loop until the end notice or the deadline.
    QTimer::singleShot(device.lengthMs() + 5000, &loop, &QEventLoop::quit);
    if (!device.hasEnded())
        loop.exec();
    if (const auto error = device.takePlaybackError())
        throw PlayerError(error->message);
    if (!device.hasEnded())
        throw PlayerError(QStringLiteral("The file did not end within its length and five seconds"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return usage();
    // The raw bytes of the name, so any file the system can hold is reached.
    const QString file = fromFileSystem(QByteArray(argv[1]));
    MediaSinks sinks;
    int repeat = 1;
    int stopAfterMs = 0;
    for (int i = 2; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--audio-sink") && hasValue)
            sinks.audio = QString::fromUtf8(argv[++i]);
        else if (!std::strcmp(argv[i], "--video-sink") && hasValue)
            sinks.video = QString::fromUtf8(argv[++i]);
        else if (!std::strcmp(argv[i], "--repeat") && hasValue)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--seconds") && hasValue)
            stopAfterMs = std::max(1, int(std::atof(argv[++i]) * 1000));
        else
            return usage();
    }
    try {
        GstMediaDevice device(sinks);
        for (int run = 0; run < repeat; ++run) {
            openFile(device, file);
            playToEnd(device, stopAfterMs);
            std::printf("%s position=%d length=%d\n", device.hasEnded() ? "ended" : "stopped", device.positionMs(),
                        device.lengthMs());
            std::fflush(stdout);
        }
    } catch (const PlayerError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

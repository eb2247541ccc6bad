// A long unattended run: the real window over the real device plays a folder
// of 500 short files, each advanced to by the end of the one before, and
// neither memory nor open descriptors grow on the way.

#include "ErrorBox.h"
#include "FileList.h"
#include "ListingWait.h"
#include "GstMediaDevice.h"
#include "PlayerWindow.h"
#include "QtPrinters.h"
#include "SoundFontBank.h"
#include "SpeedButton.h"
#include "TestMedia.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <map>

using namespace testmedia;

namespace {

constexpr int kFiles = 500;
// Memory is measured from here on: by then every plugin is loaded and every
// cache warm.
constexpr int kSettledAt = 50;
constexpr long kAllowedGrowthKb = 2048;

// A figure of /proc/self/status, such as "VmRSS:" (in kB) or "Threads:".
long statusFigure(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(int(std::strlen(name))).trimmed().split(' ').value(0).toLong();
    return -1;
}

long residentKb() { return statusFigure("VmRSS:"); }

// Files the pipeline may hold open for a moment at a file's end (the next
// file read ahead).
constexpr int kMomentaryDescriptors = 2;

int openDescriptors()
{
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(fds))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(fds);
    return count - 1; // the one opendir holds
}

struct Sample {
    long residentKb;
    int descriptors;
    long threads;
    int synthesisers;
};

// The real device, passed through, noting what was opened, what ended and
// the process's figures after each end.
class NotingDevice : public MediaDevice {
public:
    explicit NotingDevice(MediaSinks sinks) : real(std::move(sinks)) {}

    void open(const QString &path) override
    {
        opened << path;
        clock.start();
        real.open(path);
    }
    void close() override { real.close(); }
    bool isOpen() const override { return real.isOpen(); }
    void play() override { real.play(); }
    void pause() override { real.pause(); }
    void stop() override { real.stop(); }
    void seek(std::int32_t positionMs) override { real.seek(positionMs); }
    MediaMode mode() const override { return real.mode(); }
    std::int32_t positionMs() const override { return real.positionMs(); }
    std::int32_t lengthMs() const override { return real.lengthMs(); }
    bool hasEnded() const override
    {
        // A tick may see the end before the end notice does.
        const bool hasIt = real.hasEnded();
        if (hasIt)
            noteEnd();
        return hasIt;
    }
    std::optional<PlaybackError> takePlaybackError() override { return real.takePlaybackError(); }
    void prepareNext(const QString &path) override { real.prepareNext(path); }
    void setFailureListener(std::function<void(const PlaybackError &)> listener) override
    {
        real.setFailureListener(std::move(listener));
    }
    bool settling() const override { return real.settling(); }
    void setEndListener(std::function<void()> listener) override
    {
        real.setEndListener([this, listener = std::move(listener)] {
            noteEnd();
            if (listener)
                listener();
        });
    }

    QStringList opened;
    // Noted by a question too, so kept apart from the device's state.
    mutable QStringList ended;
    // Once for each file opened, however its end was seen.
    void noteEnd() const
    {
        if (ended.size() >= opened.size())
            return;
        ended << opened.last();
        if (qEnvironmentVariableIsSet("LONG_RUN_TRACE"))
            std::printf("ended %lld ms after open\n", clock.elapsed());
        samples[int(ended.size())] = {residentKb(), openDescriptors(), statusFigure("Threads:"),
                                      soundfontbank::synthesisersInUse()};
    }
    mutable std::map<int, Sample> samples; // by the number of files ended
private:
    GstMediaDevice real;
    QElapsedTimer clock;
};

int fileCount()
{
    // A leak checker runs far slower; it may ask for a shorter run.
    const int asked = qEnvironmentVariableIntValue("LONG_RUN_FILES");
    return asked > 0 ? asked : kFiles;
}

// LONG_RUN_TRACE=1 prints each file's open-to-end time; LONG_RUN_FILES=N
// shortens the run.
TEST(LongRun, FiveHundredFilesPlayOnceInOrderWithoutGrowing)
{
    const int files = fileCount();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList expected;
    for (int i = 0; i < files; ++i) {
        const QString path = folder.filePath(QStringLiteral("run_%1.wav").arg(i, 3, 10, QLatin1Char('0')));
        writeTone(path, 300 + 5 * (i % 100), 30 + i % 31); // 30 to 60 ms
        expected << path;
    }
    const QString previousDirectory = QDir::currentPath();
    QDir::setCurrent(folder.path());
    QStringList shownErrors;
    ErrorBox::setPresenter([&](const QString &text) { shownErrors << text; });

    auto noting = std::make_unique<NotingDevice>(
        MediaSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")});
    NotingDevice *device = noting.get();
    {
        PlayerWindow form(std::move(noting));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(waitForListingOf(*form.controls().fileList));
        ASSERT_EQ(form.controls().fileList->Count(), files);

        QElapsedTimer run;
        run.start();
        FileList *list = form.controls().fileList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->QListView::model()->index(0, 0)).center());
        // Each file is 30-60 ms; a generous bound for the whole run.
        QDeadlineTimer deadline(qint64(files) * 400 + 10000);
        while (device->ended.size() < files && !deadline.hasExpired() && shownErrors.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 tookMs = run.elapsed();
        // The window takes the last end within a tick and shows the run
        // stopped; anything that followed the last file would have opened by
        // then.
        SpeedButton *stop = form.controls().stopButton;
        EXPECT_TRUE(QTest::qWaitFor([stop] { return !stop->isEnabled(); }, 5000)) << "the run never ended";

        EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(device->opened, expected) << "every file opened once, in order";
        EXPECT_EQ(device->ended, expected) << "every file played to its end";

        std::printf("Long run: %lld files ended in %.1f s\n", qlonglong(device->ended.size()), tookMs / 1000.0);
        for (const auto &[at, sample] : device->samples)
            if (at == 1 || at % 50 == 0)
                std::printf("  after file %3d: VmRSS %6ld kB, %d open descriptors\n", at, sample.residentKb,
                            sample.descriptors);
        if (files >= kFiles) {
            ASSERT_TRUE(device->samples.contains(kSettledAt) && device->samples.contains(files));
            const Sample settled = device->samples.at(kSettledAt);
            const Sample last = device->samples.at(files);
            std::printf("  growth from file %d to %d: %+ld kB, %+d descriptors\n", kSettledAt, files,
                        last.residentKb - settled.residentKb, last.descriptors - settled.descriptors);
            EXPECT_LE(last.residentKb - settled.residentKb, kAllowedGrowthKb);
            // A leak grows with every file; at the moment of either reading
            // the file that follows may already be open, or not yet.
            EXPECT_LE(last.descriptors, settled.descriptors + kMomentaryDescriptors);
        }
        std::fflush(stdout);
    }
    ErrorBox::setPresenter({});
    QDir::setCurrent(previousDirectory);
}

// However many MIDI files play, each measured ahead and joined to the one
// before, the process keeps one soundfont, a few synthesisers and a bounded
// number of threads (fluidsynth's loading helpers kept by GStreamer's pooled
// threads once grew these by 14 a file), and its memory stays flat.
TEST(LongRun, MidiFilesShareOneSoundFontAndBoundedThreads)
{
    constexpr int kMidiFiles = 60;
    constexpr int kMidiSettledAt = 20;
    constexpr long kMostThreads = 40;
    // The file playing, the one joining it, an engine winding up, the three
    // measures kept and a render kept for the next.
    constexpr int kMostSynthesisers = 8;
    const int files = std::min(fileCount(), kMidiFiles);
    ASSERT_GT(files, kMidiSettledAt);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList expected;
    for (int i = 0; i < files; ++i) {
        const QString path = folder.filePath(QStringLiteral("run_%1.mid").arg(i, 3, 10, QLatin1Char('0')));
        writeMidi(path, {{48 + i % 36, 40}, {60 + i % 24, 40}});
        expected << path;
    }
    const QString previousDirectory = QDir::currentPath();
    QDir::setCurrent(folder.path());
    QStringList shownErrors;
    ErrorBox::setPresenter([&](const QString &text) { shownErrors << text; });
    auto noting = std::make_unique<NotingDevice>(
        MediaSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")});
    NotingDevice *device = noting.get();
    {
        PlayerWindow form(std::move(noting));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(waitForListingOf(*form.controls().fileList));
        FileList *list = form.controls().fileList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->QListView::model()->index(0, 0)).center());
        // Each file rings out for at most a second.
        QDeadlineTimer deadline(qint64(files) * 3000 + 10000);
        while (device->ended.size() < files && !deadline.hasExpired() && shownErrors.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The window shows the run stopped once it has taken the last end.
        SpeedButton *stop = form.controls().stopButton;
        EXPECT_TRUE(QTest::qWaitFor([stop] { return !stop->isEnabled(); }, 5000)) << "the run never ended";
        EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(device->ended, expected) << "every file played to its end";
        long mostThreads = 0;
        int mostSynthesisers = 0;
        for (const auto &[at, sample] : device->samples) {
            mostThreads = std::max(mostThreads, sample.threads);
            mostSynthesisers = std::max(mostSynthesisers, sample.synthesisers);
            if (at == 1 || at % 20 == 0)
                std::printf("  after MIDI file %3d: VmRSS %6ld kB, %ld threads, %d synthesisers\n", at,
                            sample.residentKb, sample.threads, sample.synthesisers);
        }
        EXPECT_LE(mostThreads, kMostThreads);
        EXPECT_LE(mostSynthesisers, kMostSynthesisers);
        // A leak checker (which asks for a shorter run) holds freed memory
        // back in its own allocator: memory is weighed only without one.
        if (!qEnvironmentVariableIsSet("LONG_RUN_FILES")) {
            ASSERT_TRUE(device->samples.contains(kMidiSettledAt) && device->samples.contains(files));
            const long growthKb = device->samples.at(files).residentKb - device->samples.at(kMidiSettledAt).residentKb;
            std::printf("  growth from MIDI file %d to %d: %+ld kB\n", kMidiSettledAt, files, growthKb);
            EXPECT_LE(growthKb, 4 * kAllowedGrowthKb);
        }
        std::fflush(stdout);
    }
    ErrorBox::setPresenter({});
    QDir::setCurrent(previousDirectory);
}

} // namespace

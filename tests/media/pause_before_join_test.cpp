// A Pause just before a join already handed over, and the resume: through a
// sink that records what it renders, in real time, both files are heard
// whole, the first in two parts around the pause.

#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "Settle.h"
#include "TestMedia.h"
#include "WindowTicks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace testmedia;

namespace {

constexpr int kRate = 44100;
constexpr int kLowHz = 440;
constexpr int kHighHz = 880;
constexpr int kFirstMs = 1000;
constexpr int kSecondMs = 1500;
// 5 ms windows: a 440 Hz tone crosses zero about 4.4 times in one, 880 Hz
// about 8.8 times.
constexpr int kWindow = kRate / 200;
constexpr int kCrossingsBetween = 7;
// writeTone's amplitude is half of full scale: its RMS is about 11600.
constexpr double kHeardRms = 0.5 * 0.5 / std::sqrt(2.0) * 32767;
// Two windows; the fault lost tens of milliseconds or more of the first
// file, and at times nearly all of the second.
constexpr int kWithinMs = 10;

struct Heard {
    int lowMs = 0;
    int highMs = 0;
};

// How long each tone sounds at half its level or more in mono 16-bit samples.
Heard heardIn(const QByteArray &raw)
{
    const auto *samples = reinterpret_cast<const std::int16_t *>(raw.constData());
    const qsizetype count = raw.size() / qsizetype(sizeof(std::int16_t));
    Heard heard;
    for (qsizetype start = 0; start + kWindow <= count; start += kWindow) {
        double energy = 0;
        int crossings = 0;
        for (qsizetype i = start; i < start + kWindow; ++i) {
            energy += double(samples[i]) * samples[i];
            if (i > start && (samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        }
        if (std::sqrt(energy / kWindow) < kHeardRms)
            continue;
        (crossings < kCrossingsBetween ? heard.lowMs : heard.highMs) += 5;
    }
    return heard;
}

// The device as the window drives it (a tick every 100 ms tells what follows
// while the file plays), its sound recorded as it is rendered.
class PauseBeforeJoinTest : public ::testing::Test {
protected:
    PauseBeforeJoinTest()
    {
        writeTone(path("a.wav"), kLowHz, kFirstMs);
        writeTone(path("b.wav"), kHighHz, kSecondMs);
        device.setEndListener([this] { ++ends; });
        tickLikeTheWindow(ticker, device, next);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    Heard pausedAt(int pauseAtMs);
    QByteArray recorded() const
    {
        QFile file(path("recorded.raw"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    // An fd sink writes on at the end of a file opened for appending, across
    // seeks and READY (a file sink truncates its file at each flush).
    QFile recording{path("recorded.raw")};
    bool recordingOpen = recording.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    GstMediaDevice device{MediaSinks{
        QStringLiteral("audioconvert ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! fdsink sync=true fd=%1")
            .arg(recording.handle()),
        QStringLiteral("fakesink sync=true")}};
    QTimer ticker;
    QString next;
    int ends = 0;
};

// Pauses at pauseAtMs into the first file and resumes 300 ms later, then
// plays on into the second as the window does; what was recorded.
Heard PauseBeforeJoinTest::pausedAt(int pauseAtMs)
{
    recording.resize(0);
    ends = 0;
    next = path("b.wav");
    openSettled(device, path("a.wav"));
    device.play();
    EXPECT_TRUE(pumpUntil([&] { return device.positionMs() >= pauseAtMs; }, 3000));
    device.pause();
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(ends, 0) << "the join came while paused";
    EXPECT_EQ(device.mode(), MediaMode::Paused);
    device.pause();
    EXPECT_EQ(device.mode(), MediaMode::Playing);
    EXPECT_TRUE(pumpUntil([this] { return ends > 0; }, 3000));
    // The window's flow at the end: the next entry is opened and played.
    openSettled(device, path("b.wav"));
    device.play();
    next.clear();
    EXPECT_TRUE(pumpUntil([this] { return ends > 1; }, 4000));
    device.close();
    return heardIn(recorded());
}

TEST_F(PauseBeforeJoinTest, ResumesTheRestOfTheFileThenTheNextWhole)
{
    ASSERT_TRUE(recordingOpen);
    // Through this sink every resume loses the first buffer after its seek
    // (it passes before the fade in is asked for; the desktop sink's resume
    // goes back that much further): a pause before the hand-over tells how
    // much, and one after it must lose no more.
    const Heard reference = pausedAt(300);
    EXPECT_NEAR(reference.highMs, kSecondMs, kWithinMs);
    // The next file is handed over at the first tick with 400 ms or less to
    // go: well inside the last 150 ms, and at a buffer or so before the join
    // (the fade starts where the sink is fed, some 60 ms ahead).
    for (const int pauseAtMs : {800, 850}) {
        SCOPED_TRACE(pauseAtMs);
        const Heard heard = pausedAt(pauseAtMs);
        EXPECT_NEAR(heard.lowMs, reference.lowMs, kWithinMs);
        EXPECT_NEAR(heard.highMs, kSecondMs, kWithinMs);
    }
}

} // namespace

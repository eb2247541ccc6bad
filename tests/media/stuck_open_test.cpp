// An open that does not return (a file on a dead share, stood in for here by
// a state change held on the engine's thread) costs its thread, never the
// window: another file opens and plays at once, the stuck one never sounds
// nor shows a box, and the device still goes within a second. Left alone,
// it is given up once, as a file that did not open.

#include "GstHooks.h"
#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "Settle.h"
#include "TestMedia.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Armed by the test: the next pipeline going from READY to PAUSED (an
// open's preroll) is held there until released.
std::mutex holdLock;
std::condition_variable released;
std::atomic<bool> holdNext{false};
std::atomic<bool> holding{false};
bool release = false;

void onChangeStatePre(GstTracer *, guint64, GstElement *element, GstStateChange transition)
{
    if (transition != GST_STATE_CHANGE_READY_TO_PAUSED || !GST_IS_PIPELINE(element) || !holdNext.exchange(false))
        return;
    std::unique_lock guard(holdLock);
    holding = true;
    released.wait_for(guard, std::chrono::seconds(30), [] { return release; });
    release = false;
    holding = false;
}

void installHold() { addGstHook("element-change-state-pre", G_CALLBACK(onChangeStatePre)); }

void releaseHold()
{
    const std::lock_guard guard(holdLock);
    release = true;
    released.notify_all();
}

const MediaSinks kRealTimeSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")};

} // namespace

TEST(StuckOpen, AnotherFilePlaysAtOnceAndTheStuckOneNeverCounts)
{
    installHold();
    QTemporaryDir dir;
    const QString stuckFile = dir.filePath(QStringLiteral("stuck.wav"));
    const QString other = dir.filePath(QStringLiteral("other.wav"));
    testmedia::writeTone(stuckFile, 440, 1000);
    testmedia::writeTone(other, 880, 3000);
    auto device = std::make_unique<GstMediaDevice>(kRealTimeSinks);
    int failures = 0;
    int ends = 0;
    device->setFailureListener([&](const PlaybackError &) { ++failures; });
    device->setEndListener([&] { ++ends; });

    holdNext = true;
    device->open(stuckFile);
    device->play();
    ASSERT_TRUE(pumpUntil([] { return holding.load(); }, 5000));

    device->open(other);
    device->play();
    EXPECT_TRUE(pumpUntil([&] { return device->positionMs() >= 100; }, 2000)) << "the other file did not play";
    EXPECT_EQ(device->lengthMs(), 3000);

    // The stuck open returns at last: its file is old news.
    releaseHold();
    ASSERT_TRUE(pumpUntil([] { return !holding.load(); }, 5000));
    ASSERT_TRUE(settle(*device));
    EXPECT_EQ(device->lengthMs(), 3000);
    EXPECT_EQ(device->mode(), MediaMode::Playing);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ends, 0);

    // Stuck again, the device still goes at once.
    holdNext = true;
    device->open(stuckFile);
    ASSERT_TRUE(pumpUntil([] { return holding.load(); }, 5000));
    QElapsedTimer going;
    going.start();
    device.reset();
    EXPECT_LT(going.elapsed(), 1000) << "a stuck engine held the device";
    releaseHold();
}


// Unanswered for the device's own wait, the open is told as a file that did
// not open, by its name, once: the commands held behind it are not the sound
// output's. The next file plays on an engine of its own.
TEST(StuckOpen, AnOpenLeftUnansweredIsGivenUpOnceAndTheNextFilePlays)
{
    installHold();
    QTemporaryDir dir;
    const QString stuckFile = dir.filePath(QStringLiteral("stuck.wav"));
    const QString next = dir.filePath(QStringLiteral("next.wav"));
    testmedia::writeTone(stuckFile, 440, 1000);
    testmedia::writeTone(next, 880, 3000);
    auto device = std::make_unique<GstMediaDevice>(kRealTimeSinks);
    std::vector<PlaybackError> failures;
    device->setFailureListener([&](const PlaybackError &error) { failures.push_back(error); });

    holdNext = true;
    QElapsedTimer since;
    since.start();
    device->open(stuckFile);
    device->play();
    ASSERT_TRUE(pumpUntil([] { return holding.load(); }, 5000));
    ASSERT_TRUE(pumpUntil([&] { return !failures.empty(); }, 20000)) << "the open was never given up";
    const qint64 givenUpAfter = since.elapsed();
    EXPECT_GE(givenUpAfter, 10000) << "given up before its wait";
    EXPECT_LT(givenUpAfter, 13000);
    EXPECT_TRUE(holding) << "the engine answered: the device's own wait was not what gave up";
    EXPECT_EQ(failures.front().message, stuckFile + QStringLiteral(": The file did not open within 10 seconds"));
    EXPECT_TRUE(failures.front().duringOpen);
    EXPECT_FALSE(failures.front().soundOutput);
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(device->mode(), MediaMode::NotReady);

    // The device looks again at what is still unanswered a wait later.
    EXPECT_FALSE(pumpUntil([&] { return failures.size() > 1; }, GstMediaDevice::kAnswerMs + 1000))
        << failures.back().message.toStdString();

    device->open(next);
    device->play();
    EXPECT_TRUE(pumpUntil([&] { return device->positionMs() >= 300; }, 3000)) << "the next file did not play";
    EXPECT_EQ(device->lengthMs(), 3000);
    releaseHold();
    ASSERT_TRUE(pumpUntil([] { return !holding.load(); }, 5000));
    ASSERT_TRUE(settle(*device));
    EXPECT_EQ(device->mode(), MediaMode::Playing);
    EXPECT_EQ(failures.size(), 1u);
}

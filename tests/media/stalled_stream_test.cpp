// Sound that stops reaching the sinks (the file's share went dead, the sound
// path takes nothing more), stood in for by a valve before the test's sink
// that the test closes: an open whose preroll never comes is given up after
// its 10 s, and a file whose position stops while it plays lets a waiting
// hand-over go on after a second and is given up after six. Either way the
// window is told once, by the file's name, and the device plays on with the
// next file.

#include "GstHooks.h"
#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "Settle.h"
#include "TestMedia.h"
#include "WindowTicks.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace testmedia;

namespace {

// The valve of the device's sink, and whether the watched file was opened
// for reading (by a filesrc going to READY with its location), as the
// test's tracer sees them.
std::mutex seenLock;
GstElement *lastValve = nullptr;
std::string watchedLocation;
std::atomic<bool> watchedRead{false};

void onElementNew(GstTracer *, guint64, GstElement *element)
{
    if (std::strcmp(G_OBJECT_TYPE_NAME(element), "GstValve") != 0)
        return;
    const std::lock_guard guard(seenLock);
    if (lastValve)
        gst_object_unref(lastValve);
    lastValve = GST_ELEMENT(gst_object_ref(element));
}

void onChangeStatePre(GstTracer *, guint64, GstElement *element, GstStateChange transition)
{
    if (transition != GST_STATE_CHANGE_NULL_TO_READY || std::strcmp(G_OBJECT_TYPE_NAME(element), "GstFileSrc") != 0)
        return;
    gchar *location = nullptr;
    g_object_get(element, "location", &location, nullptr);
    const std::lock_guard guard(seenLock);
    if (location && !watchedLocation.empty() && watchedLocation == location)
        watchedRead = true;
    g_free(location);
}

void installTracer()
{
    addGstHook("element-new", G_CALLBACK(onElementNew));
    addGstHook("element-change-state-pre", G_CALLBACK(onChangeStatePre));
}

// Closed, the valve drops every buffer and event, the end included: the sink
// waits for what never comes.
void setValveClosed(bool closed)
{
    const std::lock_guard guard(seenLock);
    ASSERT_NE(lastValve, nullptr) << "the device built no sink yet";
    g_object_set(lastValve, "drop", gboolean(closed), nullptr);
}

void watchReading(const QString &path)
{
    const std::lock_guard guard(seenLock);
    watchedLocation = path.toStdString();
    watchedRead = false;
}

const MediaSinks kValvedSinks{QStringLiteral("valve ! fakesink sync=true"), QStringLiteral("fakesink sync=true")};

class StalledStream : public ::testing::Test {
protected:
    StalledStream()
    {
        installTracer();
        device.setFailureListener([this](const PlaybackError &error) { failures.push_back(error); });
        device.setEndListener([this] { ++ends; });
        device.warmUp();
    }
    ~StalledStream() override { watchReading({}); }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The next file plays once sound reaches the sink again.
    void playsNext(const QString &next)
    {
        setValveClosed(false);
        openSettled(device, next);
        device.setFailureListener([this](const PlaybackError &error) { failures.push_back(error); });
        device.play();
        EXPECT_TRUE(pumpUntil([&] { return device.positionMs() >= 300; }, 3000)) << "the next file did not play";
    }

    QTemporaryDir dir;
    GstMediaDevice device{kValvedSinks};
    std::vector<PlaybackError> failures;
    int ends = 0;
};

} // namespace

TEST_F(StalledStream, AnOpenThatNeverPrerollsIsGivenUpAfterTenSecondsOnce)
{
    writeTone(path("never.wav"), 440, 3000);
    writeTone(path("next.wav"), 660, 3000);
    ASSERT_TRUE(settle(device));
    setValveClosed(true);

    QElapsedTimer since;
    since.start();
    device.open(path("never.wav"));
    ASSERT_TRUE(pumpUntil([&] { return !failures.empty(); }, 20000)) << "the open was never given up";
    const qint64 givenUpAfter = since.elapsed();
    EXPECT_GE(givenUpAfter, 9500) << "given up before its 10 s";
    EXPECT_LT(givenUpAfter, 13000);
    EXPECT_EQ(failures.front().message, path("never.wav") + QStringLiteral(": The file did not open within 10 seconds"));
    EXPECT_TRUE(failures.front().duringOpen);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.mode(), MediaMode::NotReady);
    // The engine's own wait gave up, not the device's: the engine is free.
    EXPECT_TRUE(settle(device, 1000)) << "the engine was still in the open";

    // Past the device's own wait for the open (11 s), nothing is told again.
    playsNext(path("next.wav"));
    ASSERT_TRUE(pumpUntil([&] { return since.elapsed() > GstMediaDevice::kOpenAnswerMs + 500; }, 5000));
    ASSERT_TRUE(settle(device));
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(device.mode(), MediaMode::Playing);
    EXPECT_EQ(ends, 0);
}

// Driven as the window drives it, with a file to follow: the stall comes
// long before the end, where the question for the next file already waits.
TEST_F(StalledStream, APositionThatStopsHandsOverAfterASecondAndIsGivenUpAfterSix)
{
    writeTone(path("stalls.wav"), 440, 4000);
    writeTone(path("next.wav"), 660, 3000);
    QTimer ticker;
    QString next = path("next.wav");
    tickLikeTheWindow(ticker, device, next);
    openSettled(device, path("stalls.wav"));
    device.setFailureListener([this](const PlaybackError &error) { failures.push_back(error); });
    watchReading(next);
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return device.positionMs() >= 500; }, 3000));

    setValveClosed(true);
    QElapsedTimer stalled;
    stalled.start();
    ASSERT_TRUE(pumpUntil([] { return watchedRead.load(); }, 5000)) << "the hand-over never went on";
    const qint64 handedOverAfter = stalled.elapsed();
    EXPECT_GE(handedOverAfter, 800) << "handed over before the position stood still";
    EXPECT_LT(handedOverAfter, 2500);
    EXPECT_EQ(ends, 0) << "the next file reached no sink: nothing joined";

    ASSERT_TRUE(pumpUntil([&] { return ends > 0; }, 15000)) << "the stalled file was never given up";
    const qint64 givenUpAfter = stalled.elapsed();
    EXPECT_GE(givenUpAfter, 5500) << "given up before 6 s still";
    EXPECT_LT(givenUpAfter, 9000);
    EXPECT_TRUE(device.hasEnded());
    const std::optional<PlaybackError> error = device.takePlaybackError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, path("stalls.wav") + QStringLiteral(": Playback stopped part-way and did not go on"));
    EXPECT_FALSE(error->soundOutput);
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    EXPECT_TRUE(failures.empty()) << failures.front().message.toStdString();

    next.clear();
    playsNext(path("next.wav"));
    EXPECT_EQ(ends, 1);
}

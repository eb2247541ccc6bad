// The device going on into the prepared file with no gap, and the one rule by
// which a later open of that file keeps it running, against real files
// through sinks that run in real time.

#include "Adoption.h"
#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "RaisedError.h"
#include "Settle.h"
#include "TestMedia.h"
#include "WindowTicks.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace testmedia;

namespace {

const MediaSinks kRealTimeSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")};
// "At once" against "never"; no speed is asserted.
constexpr int kPromptMs = 1000;

struct AdoptionCase {
    PipelinePhase phase;
    const char *running;
    const char *requested;
    bool adopts;
};

TEST(AdoptionRule, KeepsOnlyTheFileHandedOverWhenItsOwnPathIsOpened)
{
    const AdoptionCase cases[] = {
        {PipelinePhase::HandedOver, "/m/b.wav", "/m/b.wav", true},
        {PipelinePhase::HandedOver, "/m/b.wav", "/m/c.wav", false},
        {PipelinePhase::HandedOver, "/m/b.wav", "/m/B.wav", false},
        {PipelinePhase::HandedOver, "", "", false},
        {PipelinePhase::Live, "/m/b.wav", "/m/b.wav", false},
        {PipelinePhase::Ended, "/m/b.wav", "/m/b.wav", false},
        {PipelinePhase::EndedAtRest, "/m/b.wav", "/m/b.wav", false},
        {PipelinePhase::Failed, "/m/b.wav", "/m/b.wav", false},
        {PipelinePhase::Halted, "/m/b.wav", "/m/b.wav", false},
        {PipelinePhase::Closed, "/m/b.wav", "/m/b.wav", false},
    };
    for (const AdoptionCase &c : cases)
        EXPECT_EQ(adoptsRunningFile(c.phase, c.running, c.requested), c.adopts)
            << int(c.phase) << " " << c.running << " <- " << c.requested;
}

// The device as the window drives it: a tick every 100 ms reads the position
// and tells what follows while the file plays.
class HandOverTest : public ::testing::Test {
protected:
    HandOverTest()
    {
        writeTone(path("a.wav"), 440, 1000);
        writeTone(path("b.wav"), 660, 1500);
        writeTone(path("c.wav"), 880, 1200);
        device.setEndListener([this] { ++ends; });
        tickLikeTheWindow(ticker, device, next);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    bool waitForEnd(int timeoutMs = 5000) { return pumpUntil([this] { return ends > 0; }, timeoutMs); }

    QTemporaryDir dir;
    GstMediaDevice device{kRealTimeSinks};
    QTimer ticker;
    QString next;
    int ends = 0;
};

TEST_F(HandOverTest, ThePreparedFileRunsOnAndItsOpenKeepsItRunning)
{
    next = path("b.wav");
    openSettled(device, path("a.wav"));
    device.play();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(device.hasEnded());
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    EXPECT_EQ(device.positionMs(), 1000);
    // Kept running, the file handed over goes on before any play; opened
    // afresh, it would rest at its start.
    openSettled(device, path("b.wav"));
    EXPECT_TRUE(pumpUntil([this] { return device.positionMs() >= 200; }, kPromptMs))
        << "opened afresh instead of kept running";
    EXPECT_EQ(device.lengthMs(), 1500);
    EXPECT_FALSE(device.hasEnded());
    device.play();
    EXPECT_EQ(device.mode(), MediaMode::Playing);
    // It ends as any file does, and then opens afresh like any other.
    next.clear();
    ASSERT_TRUE(pumpUntil([this] { return ends > 1; }, 3000));
    EXPECT_EQ(device.positionMs(), 1500);
    openSettled(device, path("b.wav"));
    EXPECT_EQ(device.positionMs(), 0);
}

TEST_F(HandOverTest, AnotherFileOpenedAtTheJoinStartsAfresh)
{
    next = path("b.wav");
    openSettled(device, path("a.wav"));
    device.play();
    ASSERT_TRUE(waitForEnd());
    openSettled(device, path("c.wav"));
    EXPECT_EQ(device.positionMs(), 0);
    EXPECT_EQ(device.lengthMs(), 1200);
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
}

TEST_F(HandOverTest, AFileThatIsNotSoundToFollowEndsTheOpenOneAsEver)
{
    writeBytes(path("bad.wav"), QByteArray(4096, '\x5a'));
    next = path("bad.wav");
    openSettled(device, path("a.wav"));
    device.play();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(device.positionMs(), 1000);
    const QString error = openFailure(device, path("bad.wav"));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(device.isOpen());
}

TEST_F(HandOverTest, ARetargetAfterTheHandOverLeavesTheTakenFileSilent)
{
    next = path("b.wav");
    openSettled(device, path("a.wav"));
    device.play();
    // Past the moment the next file is handed over, the window changes its mind.
    ASSERT_TRUE(pumpUntil([this] { return device.positionMs() >= 800; }, 3000));
    next = path("c.wav");
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(settle(device));
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    EXPECT_EQ(device.positionMs(), 1000);
    // b was taken but is not kept running: its open starts it afresh.
    openSettled(device, path("b.wav"));
    EXPECT_EQ(device.positionMs(), 0);
}

TEST_F(HandOverTest, StopAfterTheJoinHoldsTheEndedFileAndPlayReplaysIt)
{
    next = path("b.wav");
    openSettled(device, path("a.wav"));
    device.play();
    ASSERT_TRUE(waitForEnd());
    device.stop();
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    EXPECT_EQ(device.positionMs(), 1000);
    next.clear();
    device.play();
    EXPECT_EQ(device.mode(), MediaMode::Playing);
    EXPECT_EQ(device.lengthMs(), 1000);
    ASSERT_TRUE(pumpUntil([this] { return device.positionMs() >= 100; }, kPromptMs));
    EXPECT_LT(device.positionMs(), 900);
    ASSERT_TRUE(pumpUntil([this] { return ends > 1; }, 3000));
    EXPECT_EQ(device.positionMs(), 1000);
}

TEST_F(HandOverTest, PausedAfterTheHandOverNothingFollowsUntilResumed)
{
    next = path("b.wav");
    openSettled(device, path("a.wav"));
    device.play();
    // After the hand-over (answered at the first tick with 400 ms or less to
    // go), and early enough that a tick after the resume prepares the next
    // file again before the join: paused, the window prepares nothing.
    ASSERT_TRUE(pumpUntil([this] { return device.positionMs() >= 750; }, 3000));
    device.pause();
    ASSERT_TRUE(settle(device));
    const std::int32_t held = device.positionMs();
    // Paused for longer than the rest of the file, nothing follows.
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(device.mode(), MediaMode::Paused);
    EXPECT_EQ(device.positionMs(), held);
    device.pause();
    ASSERT_TRUE(waitForEnd());
    openSettled(device, path("b.wav"));
    EXPECT_TRUE(pumpUntil([this] { return device.positionMs() >= 200; }, kPromptMs))
        << "the join did not come after the resume";
}

// GStreamer reports a misuse of its API as a critical message on the log
// and goes on; each one is counted here while the guard lives.
class CriticalCount {
public:
    CriticalCount() { handler = g_log_set_handler("GStreamer", G_LOG_LEVEL_CRITICAL, &CriticalCount::count, this); }
    ~CriticalCount() { g_log_remove_handler("GStreamer", handler); }
    int seen() const { return criticals.load(); }

private:
    static void count(const gchar *, GLogLevelFlags, const gchar *message, gpointer self)
    {
        ADD_FAILURE() << message;
        ++static_cast<CriticalCount *>(self)->criticals;
    }
    guint handler = 0;
    std::atomic<int> criticals{0};
};

TEST_F(HandOverTest, AMidiFileRunsOnIntoAWavWithNoCriticalMessage)
{
    CriticalCount criticals;
    writeMidi(path("tune.mid"), {{69, 300}, {72, 300}});
    next = path("a.wav");
    device.open(path("tune.mid"));
    device.play();
    // The leak-checked sanitised build walks the stack at every allocation,
    // which slows the MIDI file's loudness render several times over.
    ASSERT_TRUE(waitForEnd(20000));
    device.open(path("a.wav"));
    device.play();
    next.clear();
    ASSERT_TRUE(pumpUntil([this] { return ends > 1; }, 3000));
    EXPECT_EQ(criticals.seen(), 0);
}

} // namespace

// A file that cannot follow the one playing without a gap (a video, or any
// file after one) is opened ahead while the one before plays; its open at
// the end takes it ready at its start. Against real files, through sinks
// that run in real time, driven as the window drives the device.

#include "AviWriter.h"
#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "Settle.h"
#include "TestMedia.h"
#include "WindowTicks.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace testmedia;

namespace {

const MediaSinks kRealTimeSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")};

class OpenAheadTest : public ::testing::Test {
protected:
    OpenAheadTest()
    {
        writeTone(path("a.wav"), 440, 1000);
        writeAvi(path("v.avi"), 1500);
        writeAvi(path("w.avi"), 1200);
        writeTone(path("c.wav"), 880, 1200);
        device.setEndListener([this] { ++ends; });
        tickLikeTheWindow(ticker, device, next);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Plays first to its end, with second told as next all along.
    void playToEnd(const char *first, const char *second)
    {
        next = path(second);
        openSettled(device, path(first));
        device.play();
        const int before = ends;
        ASSERT_TRUE(pumpUntil([&] { return ends > before; }, 8000)) << first;
        next.clear();
    }

    QTemporaryDir dir;
    GstMediaDevice device{kRealTimeSinks};
    QTimer ticker;
    QString next;
    int ends = 0;
};

struct Join {
    const char *first;
    const char *second;
    int secondLengthMs;
};

TEST_F(OpenAheadTest, TheFileOpenedAheadWaitsAtItsStartForItsPlayAndPlaysWhole)
{
    const Join joins[] = {{"a.wav", "v.avi", 1500}, {"v.avi", "c.wav", 1200}, {"v.avi", "w.avi", 1200}};
    for (const Join &join : joins) {
        SCOPED_TRACE(std::string(join.first) + " -> " + join.second);
        playToEnd(join.first, join.second);
        openSettled(device, path(join.second));
        EXPECT_EQ(device.lengthMs(), join.secondLengthMs);
        // Held until played, however long that takes.
        EXPECT_FALSE(pumpUntil([&] { return device.positionMs() > 0; }, 300)) << "started before its play";
        EXPECT_EQ(device.mode(), MediaMode::Stopped);
        device.play();
        const int before = ends;
        ASSERT_TRUE(pumpUntil([&] { return ends > before; }, 8000));
        EXPECT_EQ(device.positionMs(), join.secondLengthMs);
    }
}

TEST_F(OpenAheadTest, AnotherFileOpenedAtTheEndOpensAfreshAndTheOneAheadNeverPlays)
{
    playToEnd("a.wav", "v.avi");
    openSettled(device, path("c.wav"));
    EXPECT_EQ(device.lengthMs(), 1200);
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return device.positionMs() >= 300; }, 3000));
    // Asked for after all, the video opens afresh at its start.
    openSettled(device, path("v.avi"));
    EXPECT_EQ(device.lengthMs(), 1500);
    EXPECT_EQ(device.positionMs(), 0);
}

TEST_F(OpenAheadTest, AFileThatFailsWhenOpenedAheadFailsOnceWhenItsTurnComes)
{
    // Past the gate's look at its header, damaged beyond.
    QByteArray broken("RIFF\xff\xff\x00\x00" "AVI LIST", 16);
    broken.append(QByteArray(4000, '\x01'));
    writeBytes(path("broken.avi"), broken);
    next = path("broken.avi");
    openSettled(device, path("a.wav"));
    std::vector<QString> told;
    device.setFailureListener([&](const PlaybackError &error) { told.push_back(error.message); });
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return ends > 0; }, 8000));
    EXPECT_TRUE(told.empty()) << "told before its turn";
    device.open(path("broken.avi"));
    ASSERT_TRUE(settle(device, 15000));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QStringLiteral("broken.avi"))) << told[0].toStdString();
    EXPECT_FALSE(device.isOpen());
    openSettled(device, path("c.wav"));
    EXPECT_EQ(device.lengthMs(), 1200);
}

} // namespace

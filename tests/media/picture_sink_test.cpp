// The device's picture output: a video's frames reach the player's own
// window under the file's name, at the size the window asks, and the window
// closed by the user ends the file quietly.

#include "AviWriter.h"
#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "Settle.h"
#include "TestMedia.h"
#include "VideoOutput.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace testmedia;

namespace {

constexpr int kPromptMs = 3000;
// The test writer's picture.
const QSize kVideoSize(64, 48);

// Keeps what the device hands over, as a window would.
class RecordedOutput : public VideoOutput {
public:
    // Called on the device's engine thread.
    void connectDevice(Requests r) override
    {
        std::lock_guard lock(mutex);
        requests = std::move(r);
    }
    bool connected()
    {
        std::lock_guard lock(mutex);
        return requests.closed && requests.resize;
    }
    void showFrame(const QString &title, const QImage &frame, QSize displaySize) override
    {
        std::lock_guard lock(mutex);
        ++frames;
        lastTitle = title;
        lastSize = frame.size();
        lastDisplaySize = displaySize;
        lastFormat = frame.format();
    }
    void withdraw() override
    {
        std::lock_guard lock(mutex);
        ++withdrawals;
    }
    int frameCount()
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    int withdrawCount()
    {
        std::lock_guard lock(mutex);
        return withdrawals;
    }

    Requests requests;
    std::mutex mutex;
    int frames = 0;
    int withdrawals = 0;
    QString lastTitle;
    QSize lastSize;
    QSize lastDisplaySize;
    QImage::Format lastFormat = QImage::Format_Invalid;
};

class PictureSinkTest : public ::testing::Test {
protected:
    void SetUp() override { device.setVideoOutput(&output); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Waits for more frames than seen so far.
    bool framesFlow(int more = 3)
    {
        const int seen = output.frameCount();
        return pumpUntil([&] { return output.frameCount() >= seen + more; }, kPromptMs);
    }

    QTemporaryDir dir;
    RecordedOutput output;
    // The sound in real time with no sound server; the picture to the output.
    GstMediaDevice device{MediaSinks{QStringLiteral("fakesink sync=true"), {}}};
};

TEST_F(PictureSinkTest, AVideosFramesReachTheOutputUnderItsFileNameAtItsOwnSize)
{
    writeAvi(path(QStringLiteral("Megamind.avi")), 3000);
    ASSERT_TRUE(pumpUntil([&] { return output.connected(); }, kPromptMs));
    openSettled(device, path(QStringLiteral("Megamind.avi")));
    // The first frame shows as soon as the file is open.
    ASSERT_TRUE(pumpUntil([&] { return output.frameCount() > 0; }, kPromptMs));
    device.play();
    ASSERT_TRUE(framesFlow());
    {
        std::lock_guard lock(output.mutex);
        EXPECT_EQ(output.lastTitle, QStringLiteral("Megamind.avi"));
        EXPECT_EQ(output.lastSize, kVideoSize);
        EXPECT_EQ(output.lastDisplaySize, kVideoSize);
        EXPECT_EQ(output.lastFormat, QImage::Format_RGB32);
    }
    // Another file takes the picture away.
    writeTone(path(QStringLiteral("b.wav")), 440, 500);
    openSettled(device, path(QStringLiteral("b.wav")));
    EXPECT_TRUE(pumpUntil([&] { return output.withdrawCount() > 0; }, kPromptMs));
}

TEST_F(PictureSinkTest, FramesComeAtTheSizeTheWindowAsks)
{
    writeAvi(path(QStringLiteral("clip.avi")), 3000);
    openSettled(device, path(QStringLiteral("clip.avi")));
    device.play();
    ASSERT_TRUE(framesFlow());
    output.requests.resize(QSize(128, 96));
    EXPECT_TRUE(pumpUntil(
        [&] {
            std::lock_guard lock(output.mutex);
            return output.lastSize == QSize(128, 96);
        },
        kPromptMs));
    std::lock_guard lock(output.mutex);
    EXPECT_EQ(output.lastDisplaySize, kVideoSize);
}

TEST_F(PictureSinkTest, TheWindowClosedEndsTheFileQuietly)
{
    writeAvi(path(QStringLiteral("clip.avi")), 3000);
    openSettled(device, path(QStringLiteral("clip.avi")));
    device.play();
    ASSERT_TRUE(framesFlow());
    output.requests.closed();
    ASSERT_TRUE(pumpUntil([&] { return device.hasEnded(); }, kPromptMs));
    EXPECT_FALSE(device.takePlaybackError().has_value());
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    // Stopped part-way, the picture is gone with it.
    EXPECT_TRUE(pumpUntil([&] { return output.withdrawCount() > 0; }, kPromptMs));
}

TEST_F(PictureSinkTest, TheWindowClosedWhilePausedLeavesTheFilePaused)
{
    writeAvi(path(QStringLiteral("clip.avi")), 3000);
    openSettled(device, path(QStringLiteral("clip.avi")));
    device.play();
    ASSERT_TRUE(framesFlow());
    device.pause();
    ASSERT_TRUE(settle(device));
    output.requests.closed();
    // A bound telling "at once" from "never".
    EXPECT_FALSE(pumpUntil([&] { return device.hasEnded(); }, 1000));
    EXPECT_EQ(device.mode(), MediaMode::Paused);
    device.pause();
    EXPECT_TRUE(framesFlow());
}

TEST_F(PictureSinkTest, ASoundFileShowsNoPicture)
{
    writeTone(path(QStringLiteral("a.wav")), 440, 800);
    openSettled(device, path(QStringLiteral("a.wav")));
    device.play();
    pumpUntil([&] { return device.hasEnded(); }, kPromptMs);
    EXPECT_TRUE(device.hasEnded());
    EXPECT_EQ(output.frameCount(), 0);
}

} // namespace

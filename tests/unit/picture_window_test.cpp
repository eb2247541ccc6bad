// The picture window as the device drives it: frames handed over from
// another thread show under the file's name at the video's size, the size
// it asks for keeps the video's aspect, and a close reaches the device.

#include "PictureWindow.h"
#include "PumpUntil.h"

#include <QImage>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr int kPromptMs = 1000;
const QSize kVideo(64, 48);

QImage frameOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class PictureWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VideoOutput::Requests requests;
        requests.closed = [this] { ++closes; };
        requests.resize = [this](QSize pixels) { asked.push_back(pixels); };
        window.connectDevice(std::move(requests));
    }
    // As the streaming thread does.
    void handFromAnotherThread(const QString &title, const QImage &frame)
    {
        std::thread([&] { window.showFrame(title, frame, kVideo); }).join();
    }

    PictureWindow window{nullptr};
    int closes = 0;
    std::vector<QSize> asked;
};

TEST_F(PictureWindowTest, AFrameShowsTheWindowUnderTheFilesNameAtTheVideosSize)
{
    handFromAnotherThread(QStringLiteral("Megamind.avi"), frameOf(kVideo, Qt::red));
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }, kPromptMs));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Megamind.avi"));
    EXPECT_EQ(window.size(), kVideo);
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.currentFrame().pixelColor(0, 0), QColor(Qt::red));
    // At the video's own size on a screen at 100 % nothing is scaled.
    EXPECT_TRUE(asked.empty());
}

TEST_F(PictureWindowTest, TheFrameSizeAskedKeepsTheVideosAspect)
{
    handFromAnotherThread(QStringLiteral("clip.avi"), frameOf(kVideo, Qt::blue));
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }, kPromptMs));
    const std::pair<QSize, QSize> cases[] = {
        {QSize(128, 96), QSize(128, 96)},
        // Wider than the video: bars left and right.
        {QSize(300, 96), QSize(128, 96)},
        {QSize(160, 400), QSize(160, 120)},
    };
    for (const auto &[windowSize, frameSize] : cases) {
        window.resize(windowSize);
        pumpUntil([&] { return window.size() == windowSize; }, kPromptMs);
        ASSERT_FALSE(asked.empty()) << windowSize.width();
        EXPECT_EQ(asked.back(), frameSize) << windowSize.width() << "x" << windowSize.height();
    }
}

TEST_F(PictureWindowTest, WithdrawnItGoesAndTheNextFileBringsItBack)
{
    handFromAnotherThread(QStringLiteral("a.avi"), frameOf(kVideo, Qt::red));
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }, kPromptMs));
    std::thread([&] { window.withdraw(); }).join();
    ASSERT_TRUE(pumpUntil([&] { return window.isHidden(); }, kPromptMs));
    EXPECT_TRUE(window.currentFrame().isNull());
    // A withdrawal and the next file's frame waiting together: the frame wins.
    std::thread([&] {
        window.withdraw();
        window.showFrame(QStringLiteral("b.avi"), frameOf(kVideo, Qt::green), kVideo);
    }).join();
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }, kPromptMs));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("b.avi"));
    EXPECT_EQ(closes, 0);
}

TEST_F(PictureWindowTest, AnotherVideoInThePlaceOfTheOneShownOpensAtItsOwnSize)
{
    handFromAnotherThread(QStringLiteral("a.avi"), frameOf(kVideo, Qt::red));
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }, kPromptMs));
    const QSize wide(96, 54);
    std::thread([&] { window.showFrame(QStringLiteral("b.avi"), frameOf(wide, Qt::green), wide); }).join();
    ASSERT_TRUE(pumpUntil([&] { return window.windowTitle() == QStringLiteral("b.avi"); }, kPromptMs));
    EXPECT_EQ(window.size(), wide);
    EXPECT_TRUE(window.isVisible());
    // Its later frames keep the size the user gives the window.
    window.resize(QSize(192, 108));
    std::thread([&] { window.showFrame(QStringLiteral("b.avi"), frameOf(wide, Qt::blue), wide); }).join();
    ASSERT_TRUE(pumpUntil([&] { return window.currentFrame().pixelColor(0, 0) == QColor(Qt::blue); }, kPromptMs));
    EXPECT_EQ(window.size(), QSize(192, 108));
}

TEST_F(PictureWindowTest, ClosedByTheUserItTellsTheDevice)
{
    handFromAnotherThread(QStringLiteral("a.avi"), frameOf(kVideo, Qt::red));
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }, kPromptMs));
    EXPECT_TRUE(window.close());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window.isHidden());
}

} // namespace

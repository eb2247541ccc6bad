// The device's picture output: a video's frames reach the player's own
// window under the file's name, at the size the window asks, and the window
// closed by the user ends the file quietly.

#include "AviWriter.h"
#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "Settle.h"
#include "TestMedia.h"
#include "VideoOutput.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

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
    // True once both callbacks are set, so a test can wait for the device's connection before it
    // relies on the output.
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
        // A deep copy, because a QImage can share or wrap pixels that its sender goes on using;
        // the test reads them after this call has returned.
        lastFrame = frame.copy();
    }
    void withdraw() override
    {
        std::lock_guard lock(mutex);
        ++withdrawals;
    }
    // Takes the mutex itself, as withdrawCount does, so a test already holding it must not call
    // either: std::mutex is not recursive and the thread would block on itself.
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

    // The tests call these functions to play the user's part: closed for closing the window,
    // resize for asking another size.
    Requests requests;
    std::mutex mutex;
    int frames = 0;
    int withdrawals = 0;
    QString lastTitle;
    QSize lastSize;
    QSize lastDisplaySize;
    QImage::Format lastFormat = QImage::Format_Invalid;
    QImage lastFrame;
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
    // Declared before the device, so destroyed after it: the device is handed this object's
    // address in SetUp and must not outlive it.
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
        // The inner block releases the mutex before the next file is opened; held longer, it would
        // block withdraw and the wait that counts withdrawals.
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

// Uncompressed RGB, white above and black below, as ffmpeg writes it: its
// rows top-down, a negative height in the header. Bottom-up: the height made
// positive and each frame's rows reversed. Empty when ffmpeg fails.
QByteArray halfWhiteRgbAvi(const QString &path, bool bottomUp)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=white:size=64x48:rate=10:duration=1,drawbox=y=24:w=64:h=24:color=black:t=fill"),
                  QStringLiteral("-c:v"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("bgr24"), path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const qsizetype strf = bytes.indexOf("strf");
    // The height lies 16 bytes past the tag: 4 for the tag, 4 for the chunk size, then 4 each for
    // the header's own size and the width.
    const auto height = qFromLittleEndian<qint32>(bytes.constData() + strf + 16);
    // A height that is not negative means the rows are not stored top-down, so reversing them
    // would not give the bottom-up variant.
    if (strf < 0 || height >= 0)
        return {};
    if (!bottomUp)
        return bytes;
    qToLittleEndian<qint32>(-height, bytes.data() + strf + 16);
    // Three bytes a pixel make 192 a row, already a multiple of 4, so the rows carry no padding.
    const qsizetype stride = 64 * 3;
    for (qsizetype at = bytes.indexOf("movi") + 4; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (id == "idx1")
            break;
        if (id == "LIST") {
            // Steps over the tag, size and list type only, 12 bytes, so that the chunks inside the
            // list are visited too.
            at += 12;
            continue;
        }
        // Only a whole picture is reversed: 192 bytes times 48 rows is 9216.
        if ((id.endsWith("db") || id.endsWith("dc")) && size == stride * -height) {
            QByteArray flipped;
            // From row 47 down to row 0. The reversed picture is as long as the old one, so the
            // later chunks keep their offsets.
            for (qsizetype row = -height - 1; row >= 0; --row)
                flipped += bytes.mid(at + 8 + row * stride, stride);
            bytes.replace(at + 8, size, flipped);
        }
        // RIFF chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    return bytes;
}

TEST_F(PictureSinkTest, AnUncompressedRgbPictureShowsTheRightWayUpWhicheverWayItIsStored)
{
    ASSERT_TRUE(pumpUntil([&] { return output.connected(); }, kPromptMs));
    for (const bool bottomUp : {false, true}) {
        const QString name = bottomUp ? QStringLiteral("bottom-up.avi") : QStringLiteral("top-down.avi");
        const QByteArray bytes = halfWhiteRgbAvi(path(QStringLiteral("made-") + name), bottomUp);
        ASSERT_FALSE(bytes.isEmpty()) << "ffmpeg did not write the picture";
        writeBytes(path(name), bytes);
        // Taken before the open, so that the second round does not pass on the count left by the
        // first.
        const int seen = output.frameCount();
        openSettled(device, path(name));
        ASSERT_TRUE(pumpUntil([&] { return output.frameCount() > seen; }, kPromptMs)) << name.toStdString();
        // Held to the end of the round, and so released before the next file is opened.
        std::lock_guard lock(output.mutex);
        ASSERT_EQ(output.lastFrame.size(), kVideoSize) << name.toStdString();
        // Rows 4 and 44 lie well away from the edge at row 24; a picture shown upside down would
        // swap their colours and fail both checks.
        EXPECT_GT(qGray(output.lastFrame.pixel(32, 4)), 200) << name.toStdString() << ": not white above";
        EXPECT_LT(qGray(output.lastFrame.pixel(32, 44)), 50) << name.toStdString() << ": not black below";
    }
    device.play();
    EXPECT_TRUE(framesFlow());
}

TEST_F(PictureSinkTest, FramesComeAtTheSizeTheWindowAsks)
{
    writeAvi(path(QStringLiteral("clip.avi")), 3000);
    openSettled(device, path(QStringLiteral("clip.avi")));
    device.play();
    ASSERT_TRUE(framesFlow());
    output.requests.resize(QSize(128, 96));
    // Frames of the old size may still arrive after the request, so this waits for the size itself
    // and not for a number of frames.
    EXPECT_TRUE(pumpUntil(
        [&] {
            std::lock_guard lock(output.mutex);
            return output.lastSize == QSize(128, 96);
        },
        kPromptMs));
    std::lock_guard lock(output.mutex);
    // The frame has doubled, but the display size still tells the video's own 64 by 48.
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
    // Quietly means that the end leaves no playback error to report.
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
    // Lets the pause take effect first, so that the close meets a paused file and not a playing
    // one.
    ASSERT_TRUE(settle(device));
    output.requests.closed();
    // A bound telling "at once" from "never".
    EXPECT_FALSE(pumpUntil([&] { return device.hasEnded(); }, 1000));
    EXPECT_EQ(device.mode(), MediaMode::Paused);
    // A second pause resumes; new frames show that the close did not stop the file.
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
    // Checked after the end, when the whole file has had its chance to show a frame.
    EXPECT_EQ(output.frameCount(), 0);
}

} // namespace

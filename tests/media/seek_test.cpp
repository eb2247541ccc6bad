// Moving within a file on the real device: a real sink, in real time, renders
// what follows a seek, which must be the sound of the place asked for, faded
// in; paused it stays paused; past the end is the end; and a seek during a
// gapless run hands over at the new end.

#include "AviWriter.h"
#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "Settle.h"
#include "SinkRecorder.h"
#include "TestMedia.h"
#include "WindowTicks.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace testmedia;

namespace {

// "At once" against "never"; no speed is asserted.
constexpr int kPromptMs = 1000;
// A tone of its own for each second, far enough apart to tell at a glance.
const std::vector<Tone> kSeconds = {{300, 1000}, {500, 1000}, {700, 1000}, {900, 1000}};
constexpr double kFullScale = 0.5; // the tones' amplitude

double toneAt(std::int64_t ms) { return kSeconds[std::size_t(std::clamp<std::int64_t>(ms / 1000, 0, 3))].frequencyHz; }

// Which of the four tones is loudest in the samples.
double loudestTone(const std::vector<float> &samples, int rate)
{
    double best = 0, strongest = -1;
    for (const Tone &tone : kSeconds) {
        const double strength = strengthAt(samples, rate, tone.frequencyHz);
        if (strength > strongest) {
            strongest = strength;
            best = tone.frequencyHz;
        }
    }
    return best;
}

class SeekTest : public ::testing::Test {
protected:
    SeekTest()
    {
        WavLayout layout;
        layout.tones = kSeconds;
        writeWav(path("steps.wav"), layout);
        writeTone(path("next.wav"), 440, 1500);
        device.setEndListener([this] { ++ends; });
        tickLikeTheWindow(ticker, device, next);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    void playFrom(std::int32_t atLeastMs)
    {
        openSettled(device, path("steps.wav"));
        device.play();
        ASSERT_TRUE(pumpUntil([&] { return device.positionMs() >= atLeastMs; }, atLeastMs + 2000));
    }
    // What the sink rendered from the seek to targetMs on, once it has
    // rendered ms of it.
    std::vector<float> renderedAfterSeek(std::int64_t targetMs, int ms, std::vector<RenderedBuffer> *buffers = nullptr)
    {
        std::vector<RenderedBuffer> found;
        pumpUntil([&] {
            found = recorder.inSegmentFrom(targetMs);
            return joined(found, ms).size() >= std::size_t(44100 * ms / 1000);
        }, kPromptMs + ms);
        if (buffers)
            *buffers = found;
        return joined(found, ms);
    }

    QTemporaryDir dir;
    SinkRecorder recorder;
    GstMediaDevice device{{SinkRecorder::sinkDescription(), SinkRecorder::pictureSinkDescription()}};
    QTimer ticker;
    QString next;
    int ends = 0;
};

TEST_F(SeekTest, WhatFollowsASeekIsTheSoundOfThePlaceAskedForFadedIn)
{
    playFrom(300);
    device.seek(2500);
    // The window reads the place asked for at once.
    EXPECT_EQ(device.positionMs(), 2500);
    std::vector<RenderedBuffer> buffers;
    const std::vector<float> after = renderedAfterSeek(2500, 200, &buffers);
    ASSERT_EQ(after.size(), 44100u * 200 / 1000) << "nothing rendered from the place asked for";
    EXPECT_NEAR(double(buffers.front().streamMs), 2500, 5);
    EXPECT_EQ(loudestTone(after, 44100), toneAt(2500));
    // Faded in: it starts near silence and never jumps as a click would
    // (the 700 Hz tone moves at most 0.1 of full scale a sample).
    EXPECT_LT(std::abs(after.front()), 0.05 * kFullScale);
    EXPECT_LT(largestStep(after), 0.2 * kFullScale);
    EXPECT_EQ(device.mode(), MediaMode::Playing);
    EXPECT_TRUE(pumpUntil([&] { return device.positionMs() >= 2600; }, kPromptMs));
    // What was rendered before the seek faded out, with no click either.
    const std::vector<RenderedBuffer> before = recorder.inSegmentFrom(0);
    ASSERT_FALSE(before.empty());
    EXPECT_LT(std::abs(before.back().samples.back()), 0.05 * kFullScale);
}

TEST_F(SeekTest, TheLatestOfSeveralSeeksWins)
{
    playFrom(200);
    device.seek(1200);
    device.seek(3400);
    device.seek(1600);
    EXPECT_EQ(device.positionMs(), 1600);
    const std::vector<float> after = renderedAfterSeek(1600, 150);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(loudestTone(after, 44100), toneAt(1600));
    ASSERT_TRUE(settle(device));
    EXPECT_TRUE(recorder.inSegmentFrom(3400).empty()) << "an overtaken seek was carried out";
    EXPECT_GE(device.positionMs(), 1600);
    EXPECT_LT(device.positionMs(), 1600 + kPromptMs);
}

TEST_F(SeekTest, WhilePausedItMovesAndStaysPaused)
{
    playFrom(200);
    device.pause();
    ASSERT_TRUE(settle(device));
    device.seek(1500);
    ASSERT_TRUE(settle(device));
    EXPECT_EQ(device.mode(), MediaMode::Paused);
    EXPECT_NEAR(device.positionMs(), 1500, 30);
    EXPECT_TRUE(recorder.inSegmentFrom(1500).empty()) << "sounded while paused";
    // The resume goes on from the new place.
    device.pause();
    const std::vector<float> after = renderedAfterSeek(1500, 150);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(loudestTone(after, 44100), toneAt(1500));
    EXPECT_LT(largestStep(after), 0.2 * kFullScale);
    EXPECT_EQ(device.mode(), MediaMode::Playing);
}

TEST_F(SeekTest, PastTheEndIsTheEnd)
{
    playFrom(200);
    device.seek(60000);
    ASSERT_TRUE(pumpUntil([&] { return ends > 0; }, kPromptMs)) << "no end after a seek past it";
    EXPECT_TRUE(device.hasEnded());
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    EXPECT_EQ(device.positionMs(), 4000);
    // Play starts again from the start, as after any end.
    device.play();
    EXPECT_FALSE(renderedAfterSeek(0, 100).empty());
}

TEST_F(SeekTest, StoppedItMovesAndPlayStartsThere)
{
    openSettled(device, path("steps.wav"));
    device.seek(3200);
    ASSERT_TRUE(settle(device));
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    EXPECT_NEAR(device.positionMs(), 3200, 30);
    device.play();
    const std::vector<float> after = renderedAfterSeek(3200, 150);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(loudestTone(after, 44100), toneAt(3200));
}

TEST_F(SeekTest, WithNothingOpenNothingHappens)
{
    device.seek(1000);
    ASSERT_TRUE(settle(device));
    EXPECT_EQ(device.mode(), MediaMode::NotReady);
    EXPECT_EQ(device.positionMs(), 0);
}

// The next file was handed to the pipeline near the old end; a seek back
// must not let it in early, nor lose it: it follows at the new end, with no
// gap, as ever.
TEST_F(SeekTest, ASeekDuringAGaplessRunHandsOverAtTheNewEnd)
{
    next = path("next.wav");
    playFrom(3750);
    ASSERT_EQ(ends, 0);
    QElapsedTimer sinceSeek;
    device.seek(2000);
    sinceSeek.start();
    const std::vector<float> after = renderedAfterSeek(2000, 150);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(loudestTone(after, 44100), toneAt(2000));
    ASSERT_TRUE(pumpUntil([&] { return ends > 0; }, 2000 + 3000)) << "no end after the seek";
    // The file played out from the new place before its end.
    EXPECT_GE(sinceSeek.elapsed(), 1500);
    // The end was the join: the next file runs on and its open keeps it.
    openSettled(device, path("next.wav"));
    EXPECT_TRUE(pumpUntil([&] { return device.positionMs() >= 200; }, kPromptMs))
        << "the next file was opened afresh: no hand-over at the new end";
}

// MIDI moves too: its parser starts again from the file's start and the
// synthesiser renders, unheard, up to the target, so the note struck before
// the target and still held there sounds from it.
TEST_F(SeekTest, AMidiFileSoundsTheNoteHeldAtTheTarget)
{
    const double c4 = 261.63, c5 = 523.25, c6 = 1046.5;
    writeMidi(path("steps.mid"), {{60, 1000}, {72, 1000}, {84, 1000}});
    openSettled(device, path("steps.mid"));
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return device.positionMs() >= 300; }, 3000));
    device.seek(1400);
    std::vector<RenderedBuffer> buffers;
    const std::vector<float> after = renderedAfterSeek(1400, 150, &buffers);
    ASSERT_FALSE(after.empty()) << "nothing rendered from the place asked for";
    EXPECT_NEAR(double(buffers.front().streamMs), 1400, 15);
    const int rate = buffers.front().rate;
    const double held = strengthAt(after, rate, c5);
    EXPECT_GT(held, 0.01) << "the note held at the target is silent";
    EXPECT_GT(held, 2 * strengthAt(after, rate, c4)) << "the note before still sounds";
    EXPECT_GT(held, 2 * strengthAt(after, rate, c6)) << "the note after already sounds";
    EXPECT_EQ(device.mode(), MediaMode::Playing);
}

// A video's picture moves with its sound: both sinks show the target next.
TEST_F(SeekTest, AVideosPictureMovesWithItsSound)
{
    writeAvi(path("clip.avi"), 4000);
    openSettled(device, path("clip.avi"));
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return device.positionMs() >= 300; }, 3000));
    device.seek(2500);
    std::vector<RenderedBuffer> pictures;
    ASSERT_TRUE(pumpUntil([&] {
        pictures = recorder.inSegmentFrom(2500, 2, true);
        return pictures.size() >= 3;
    }, kPromptMs)) << "no picture shown from the place asked for";
    // The first picture shown is the one due at the target, not one after
    // the next key frame.
    EXPECT_NEAR(double(pictures.front().streamMs), 2500, 60);
    EXPECT_FALSE(renderedAfterSeek(2500, 100).empty()) << "the sound did not move with the picture";
    EXPECT_TRUE(recorder.inSegmentFrom(0, 2, true).size() >= 3) << "no picture before the seek";
}

} // namespace

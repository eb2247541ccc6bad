// WAVs whose data chunk passes 2 GiB (RIFF up to 4 GiB, RF64 beyond), made
// cheaply here as sparse files at a high rate with short tones placed around
// the 2 GiB and 4 GiB marks and at the end, played through the real device:
// each opens at once, with its true length, plays every sample of its data
// chunk (a sink writes what reaches it to a WAV, read back here) and runs on
// into the next file without a gap; Pause and resume go on from where they
// were, and a short file runs on into a large one.

#include "GstMediaDevice.h"
#include "PumpUntil.h"
#include "Settle.h"
#include "TestMedia.h"
#include "WindowTicks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace testmedia;

namespace {

// 8 channels of 64-bit float at 768 kHz: 49 MB a second, so 2 GiB lies 44 s
// in. Only the tones are written; the rest of the file is a hole.
constexpr unsigned kChannels = 8;
constexpr unsigned kRate = 768000;
constexpr unsigned kFrameBytes = kChannels * 8;
constexpr std::uint64_t kByteRate = std::uint64_t(kRate) * kFrameBytes;
constexpr std::uint64_t kTwoGiB = std::uint64_t(1) << 31;
constexpr std::uint64_t kFourGiB = std::uint64_t(1) << 32;
constexpr int kToneMs = 200;
// What the output may differ from the file by, at each tone's edges.
constexpr double kWithinMs = 30;
// "At once" against the parser's walk through the data, which took more than
// the device's 10 s bound.
constexpr int kOpenBoundMs = 3000;
// The sink writes the whole output at the output format's rate.
constexpr int kOutputRate = 44100;

struct PlacedTone {
    double frequencyHz;
    // Where it starts, in bytes of the data chunk (a whole frame).
    std::uint64_t atByte;
};

struct LargeWav {
    const char *title;
    bool rf64;
    std::uint64_t dataBytes;
    bool chunkAfterData;
    std::vector<PlacedTone> tones;
};

void PrintTo(const LargeWav &wav, std::ostream *out) { *out << wav.title; }

std::uint64_t frameAt(std::uint64_t byte) { return byte / kFrameBytes * kFrameBytes; }
std::uint64_t msToBytes(double ms) { return frameAt(std::uint64_t(ms * double(kByteRate) / 1000.0)); }
double bytesToMs(std::uint64_t bytes) { return double(bytes) * 1000.0 / double(kByteRate); }

void putLe(std::string &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

void writeAt(int fd, const std::string &bytes, off_t at)
{
    if (::pwrite(fd, bytes.data(), bytes.size(), at) != ssize_t(bytes.size()))
        throw std::runtime_error("cannot write the large WAV");
}

// The header, the tones where they belong, a LIST chunk after the data when
// asked; everything else a hole.
void writeLargeWav(const QString &path, const LargeWav &wav)
{
    const std::uint64_t after = wav.chunkAfterData ? 8 + 4 : 0;
    std::string header;
    if (wav.rf64) {
        header += "RF64";
        putLe(header, 0xFFFFFFFF, 4);
        header += "WAVE";
        header += "ds64";
        putLe(header, 28, 4);
        putLe(header, 0, 8); // the RIFF size, set below
        putLe(header, wav.dataBytes, 8);
        putLe(header, wav.dataBytes / kFrameBytes, 8);
        putLe(header, 0, 4);
        // WAVE_FORMAT_EXTENSIBLE, 7.1, IEEE float.
        header += "fmt ";
        putLe(header, 40, 4);
        putLe(header, 0xFFFE, 2);
    } else {
        header += "RIFF";
        putLe(header, 0, 4);
        header += "WAVE";
        header += "fmt ";
        putLe(header, 16, 4);
        putLe(header, 3, 2);
    }
    putLe(header, kChannels, 2);
    putLe(header, kRate, 4);
    putLe(header, kByteRate, 4);
    putLe(header, kFrameBytes, 2);
    putLe(header, 64, 2);
    if (wav.rf64) {
        putLe(header, 22, 2);
        putLe(header, 64, 2);
        putLe(header, 0x63F, 4);
        header += std::string("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    }
    header += "data";
    putLe(header, wav.rf64 ? 0xFFFFFFFF : wav.dataBytes, 4);
    const std::uint64_t riffSize = header.size() - 8 + wav.dataBytes + after;
    if (wav.rf64) {
        std::string size;
        putLe(size, riffSize, 8);
        header.replace(20, 8, size);
    } else {
        std::string size;
        putLe(size, riffSize, 4);
        header.replace(4, 4, size);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create the large WAV");
    writeAt(fd, header, 0);
    const off_t data = off_t(header.size());
    for (const PlacedTone &tone : wav.tones) {
        const std::uint64_t frames = std::uint64_t(kRate) * kToneMs / 1000;
        const std::uint64_t fade = kRate / 500;
        std::string samples(frames * kFrameBytes, '\0');
        for (std::uint64_t i = 0; i < frames; ++i) {
            const double ramp = std::min(1.0, double(std::min(i, frames - 1 - i)) / double(fade));
            const double value = 0.5 * ramp * std::sin(2 * M_PI * tone.frequencyHz * double(i) / kRate);
            // The two front channels, so the stereo output hears it whole.
            std::memcpy(&samples[i * kFrameBytes], &value, 8);
            std::memcpy(&samples[i * kFrameBytes + 8], &value, 8);
        }
        writeAt(fd, samples, data + off_t(tone.atByte));
    }
    if (wav.chunkAfterData) {
        // A LIST chunk whose body, taken for sound, would be heard.
        writeAt(fd, std::string("LIST\x04\x00\x00\x00INFO", 12), data + off_t(wav.dataBytes));
    } else if (::ftruncate(fd, data + off_t(wav.dataBytes)) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot size the large WAV");
    }
    ::close(fd);
}

// A tone just before a mark, one just after it, and one that ends the data.
std::vector<PlacedTone> aroundMarks(std::uint64_t dataBytes, std::vector<std::uint64_t> marks)
{
    std::vector<PlacedTone> tones;
    double frequency = 600;
    for (std::uint64_t mark : marks) {
        tones.push_back({frequency, frameAt(mark) - msToBytes(kToneMs + 50)});
        tones.push_back({frequency + 300, frameAt(mark) + msToBytes(50)});
        frequency += 600;
    }
    tones.push_back({2700, frameAt(dataBytes) - msToBytes(kToneMs)});
    return tones;
}

LargeWav riff3GB()
{
    const std::uint64_t bytes = frameAt(3'000'000'000);
    return {"RIFF, 3 GB of data, a LIST chunk after it", false, bytes, true, aroundMarks(bytes, {kTwoGiB})};
}

LargeWav rf64Over4GiB()
{
    const std::uint64_t bytes = frameAt(4'500'000'000);
    return {"RF64, 4.5 GB of data", true, bytes, false, aroundMarks(bytes, {kTwoGiB, kFourGiB})};
}

// The output WAV the sink wrote: 16-bit stereo at 44.1 kHz, the louder
// channel of each frame.
std::vector<double> readOutput(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray whole = file.readAll();
    const std::vector<unsigned char> bytes(whole.begin(), whole.end());
    const qsizetype data = whole.indexOf("data");
    std::vector<double> mono;
    if (data < 0)
        return mono;
    auto sample = [&](std::size_t at) { return std::abs(int(std::int16_t(bytes[at] | bytes[at + 1] << 8))); };
    for (std::size_t at = std::size_t(data) + 8; at + 4 <= bytes.size(); at += 4)
        mono.push_back(std::max(sample(at), sample(at + 2)) / 32768.0);
    return mono;
}

struct Heard {
    double startMs;
    double endMs;
};

// The stretches of sound: peaks over -40 dBFS in 1 ms frames, split by 20 ms
// of silence.
std::vector<Heard> stretchesOfSound(const std::vector<double> &mono)
{
    const std::size_t frame = kOutputRate / 1000;
    std::vector<Heard> heard;
    std::optional<std::size_t> lastLoud;
    std::size_t start = 0;
    for (std::size_t at = 0; at + frame <= mono.size(); at += frame) {
        double peak = 0;
        for (std::size_t i = at; i < at + frame; ++i)
            peak = std::max(peak, mono[i]);
        if (peak < 0.01)
            continue;
        if (!lastLoud || at - *lastLoud > 20 * frame) {
            if (lastLoud)
                heard.push_back({start * 1000.0 / kOutputRate, (*lastLoud + frame) * 1000.0 / kOutputRate});
            start = at;
        }
        lastLoud = at;
    }
    if (lastLoud)
        heard.push_back({start * 1000.0 / kOutputRate, (*lastLoud + frame) * 1000.0 / kOutputRate});
    return heard;
}

std::string describe(const std::vector<Heard> &heard)
{
    std::string text;
    for (const Heard &stretch : heard)
        text += std::to_string(stretch.startMs) + " .. " + std::to_string(stretch.endMs) + " ms\n";
    return text;
}

class LargeWavPlays : public ::testing::TestWithParam<LargeWav> {
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_P(LargeWavPlays, OpensAtOnceAndPlaysItsWholeDataChunkThenTheNextFileWithoutAGap)
{
    const LargeWav &wav = GetParam();
    const QString large = path("large.wav");
    writeLargeWav(large, wav);
    constexpr double kNextHz = 330;
    constexpr int kNextMs = 300;
    writeTone(path("next.wav"), kNextHz, kNextMs);
    const QString output = path("heard.wav");
    GstMediaDevice device{{QStringLiteral("wavenc ! filesink location=\"%1\"").arg(output),
                           QStringLiteral("fakesink sync=false")}};
    int ends = 0;
    device.setEndListener([&] { ++ends; });
    QTimer ticker;
    QString next = path("next.wav");
    tickLikeTheWindow(ticker, device, next);

    QElapsedTimer opening;
    opening.start();
    ASSERT_EQ(openFailure(device, large), QString());
    EXPECT_LT(opening.elapsed(), kOpenBoundMs) << "the open read the data";
    const double lengthMs = bytesToMs(wav.dataBytes);
    EXPECT_NEAR(device.lengthMs(), lengthMs, 1.0);
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return ends > 0; }, 120000)) << "never ended";
    ASSERT_EQ(openFailure(device, path("next.wav")), QString());
    next.clear();
    ASSERT_TRUE(pumpUntil([&] { return ends > 1; }, 10000)) << "the next file never ended";
    device.close();
    ASSERT_TRUE(settle(device));

    const std::vector<Heard> heard = stretchesOfSound(readOutput(output));
    ASSERT_EQ(heard.size(), wav.tones.size()) << describe(heard);
    for (std::size_t i = 0; i < wav.tones.size(); ++i) {
        const double startMs = bytesToMs(wav.tones[i].atByte);
        EXPECT_NEAR(heard[i].startMs, startMs, kWithinMs) << "tone " << i << "\n" << describe(heard);
        // The last tone runs straight on into the next file's.
        const double endMs = i + 1 == wav.tones.size() ? lengthMs + kNextMs : startMs + kToneMs;
        EXPECT_NEAR(heard[i].endMs, endMs, kWithinMs) << "tone " << i << "\n" << describe(heard);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LargeWavPlays, ::testing::Values(riff3GB(), rf64Over4GiB()),
                         [](const ::testing::TestParamInfo<LargeWav> &info) {
                             return info.param.rf64 ? std::string("RF64") : std::string("RIFF");
                         });

const MediaSinks kRealTimeSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")};

TEST(LargeWav, PausedItResumesWhereItWasAndAShortFileRunsOnIntoIt)
{
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.wav"));
    const LargeWav wav = rf64Over4GiB();
    writeLargeWav(large, wav);
    writeTone(dir.filePath(QStringLiteral("short.wav")), 440, 500);
    GstMediaDevice device{kRealTimeSinks};
    int ends = 0;
    device.setEndListener([&] { ++ends; });
    QTimer ticker;
    QString next = large;
    tickLikeTheWindow(ticker, device, next);

    ASSERT_EQ(openFailure(device, dir.filePath(QStringLiteral("short.wav"))), QString());
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return ends > 0; }, 5000));
    // Handed over, the large file already plays before its open keeps it.
    ASSERT_EQ(openFailure(device, large), QString());
    EXPECT_TRUE(pumpUntil([&] { return device.positionMs() >= 300; }, 2000)) << "not kept running";
    EXPECT_NEAR(device.lengthMs(), bytesToMs(wav.dataBytes), 1.0);
    device.play();

    device.pause();
    ASSERT_TRUE(settle(device));
    const std::int32_t pausedAt = device.positionMs();
    pumpUntil([] { return false; }, 300);
    EXPECT_NEAR(device.positionMs(), pausedAt, 20) << "moved while paused";
    device.pause();
    ASSERT_TRUE(settle(device));
    EXPECT_EQ(device.mode(), MediaMode::Playing);
    EXPECT_TRUE(pumpUntil([&] { return device.positionMs() >= pausedAt + 300; }, 2000)) << "did not go on";
    // Gone back no further than the fade that paused it.
    EXPECT_LT(device.positionMs(), pausedAt + 2000);
    EXPECT_FALSE(device.takePlaybackError());
}

} // namespace

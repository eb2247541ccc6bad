// A MIDI file whose tempo changes, played by the real device through a sink
// that records what it renders in real time: it plays for as long as its
// tempo map says (and the ring-out the length takes in), and each note
// sounds where the map puts it.

#include "GstMediaDevice.h"
#include "MidiFileBytes.h"
#include "MidiRendering.h"
#include "PumpUntil.h"
#include "Settle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace midifile;

namespace {

constexpr int kRate = 44100;
constexpr int kMidiTailMaxMs = int(kMidiTailMax / GST_MSECOND);
// Claves on the drum channel, 100 ms each: a sharp start, gone well before
// the next.
constexpr const char *kClaveOn = "994b7f";
constexpr const char *kClaveOff = "994b00";
constexpr std::uint32_t kDivision = 480;
constexpr std::uint32_t kNoteTicks = 96; // 100 ms at 120 bpm, 200 ms at 60
// Four quarters at 120 bpm, then six at 60: 8.0 s, a clave on each quarter.
constexpr double kLengthMs = 8000;
const std::vector<double> kOnsetsMs{0, 500, 1000, 1500, 2000, 3000, 4000, 5000, 6000, 7000};
// The synthesiser starts a note at the next of its 64-frame blocks (1.45
// ms); a wrong tempo puts the notes hundreds of milliseconds out.
constexpr double kOnsetWithinMs = 2;

std::string vlq(std::uint32_t v)
{
    std::string out(1, char(v & 0x7F));
    while (v >>= 7)
        out.insert(out.begin(), char(0x80 | (v & 0x7F)));
    return out;
}

std::string tempo(std::uint32_t us) { return hex("ff5103") + be(us, 3); }

// The clave of each quarter, with the tempo events in the same track or in
// a tempo track of its own.
std::string song(bool tempoTrack)
{
    std::string tempi = vlq(0) + tempo(500000) + vlq(4 * kDivision) + tempo(1000000);
    std::string notes;
    for (int quarter = 0; quarter < 10; ++quarter) {
        notes += vlq(quarter == 0 ? 0 : kDivision - kNoteTicks) + hex(kClaveOn);
        notes += vlq(kNoteTicks) + hex(kClaveOff);
    }
    const std::string end = vlq(kDivision - kNoteTicks) + hex("ff2f00");
    if (tempoTrack)
        return header(1, 2, kDivision) + track(tempi + vlq(6 * kDivision) + hex("ff2f00")) + track(notes + end);
    // One track: the change at quarter 4 falls between the fourth clave's
    // end and the fifth's start.
    std::string merged;
    for (int quarter = 0; quarter < 10; ++quarter) {
        if (quarter == 4)
            merged += vlq(kDivision - kNoteTicks) + tempo(1000000) + vlq(0) + hex(kClaveOn);
        else
            merged += vlq(quarter == 0 ? 0 : kDivision - kNoteTicks) + hex(kClaveOn);
        merged += vlq(kNoteTicks) + hex(kClaveOff);
    }
    return header(0, 1, kDivision) + track(vlq(0) + tempo(500000) + merged + end);
}

// Where each sound starts in mono 16-bit samples, in ms from the first
// sample: the first sample louder than a tenth of the loudest after 50 ms
// quieter than a hundredth.
std::vector<double> onsetsIn(const QByteArray &raw)
{
    const auto *samples = reinterpret_cast<const std::int16_t *>(raw.constData());
    const qsizetype count = raw.size() / qsizetype(sizeof(std::int16_t));
    int loudest = 0;
    for (qsizetype i = 0; i < count; ++i)
        loudest = std::max(loudest, std::abs(int(samples[i])));
    std::vector<double> onsets;
    bool armed = true;
    int quiet = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const int level = std::abs(int(samples[i]));
        if (armed && level > loudest / 10) {
            onsets.push_back(double(i) * 1000 / kRate);
            armed = false;
        }
        quiet = level < loudest / 100 ? quiet + 1 : 0;
        armed = armed || quiet >= kRate / 20;
    }
    return onsets;
}

class MidiTempoMap : public ::testing::TestWithParam<bool> {
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    QFile recording{path("recorded.raw")};
    bool recordingOpen = recording.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    GstMediaDevice device{MediaSinks{
        QStringLiteral("audioconvert ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! fdsink sync=true fd=%1")
            .arg(recording.handle()),
        QStringLiteral("fakesink sync=true")}};
};

TEST_P(MidiTempoMap, PlaysForItsLengthWithEachNoteWhereTheMapPutsIt)
{
    ASSERT_TRUE(recordingOpen);
    const std::string bytes = song(GetParam());
    QFile file(path("tempo.mid"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();

    openSettled(device, file.fileName());
    EXPECT_NEAR(device.lengthMs(), kLengthMs + kMidiTailMaxMs, 2);
    QElapsedTimer played;
    played.start();
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return device.hasEnded(); }, int(kLengthMs) + kMidiTailMaxMs + 5000));
    const qint64 playedMs = played.elapsed();
    device.close();
    // The song ends at 8 s, its last clave long died away: the ring-out
    // ends at once, and the length's second is never waited out.
    EXPECT_GE(playedMs, kLengthMs - 50);
    EXPECT_LE(playedMs, kLengthMs + kMidiTailMaxMs + 300);

    QFile recorded(path("recorded.raw"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QByteArray sound = recorded.readAll();
    const double recordedMs = double(sound.size()) / sizeof(std::int16_t) * 1000 / kRate;
    EXPECT_GE(recordedMs, kLengthMs);
    EXPECT_LE(recordedMs, kLengthMs + kMidiTailMaxMs);
    const std::vector<double> onsets = onsetsIn(sound);
    ASSERT_EQ(onsets.size(), kOnsetsMs.size());
    EXPECT_LT(onsets[0], 20) << "the first clave starts the file";
    for (std::size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i] - onsets[0], kOnsetsMs[i], kOnsetWithinMs) << "clave " << i;
}

INSTANTIATE_TEST_SUITE_P(Songs, MidiTempoMap, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "ATempoTrackOfItsOwn" : "OneTrack"; });

} // namespace

#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Media files written by the tests themselves. Each writer throws
// std::runtime_error when it cannot write.
namespace testmedia {

// One stretch of sound: a sine of this frequency, or silence at 0 Hz.
struct Tone {
    double frequencyHz = 440;
    int durationMs = 1000;
};

// The sample formats found in WAVs written by old Windows programs.
enum class WavEncoding {
    Pcm8,          // unsigned 8-bit
    Pcm16,         // signed 16-bit
    Float32,       // IEEE float, with a fact chunk
    Extensible16,  // WAVE_FORMAT_EXTENSIBLE around 16-bit PCM
    MuLaw,
    ALaw,
    ImaAdpcm,      // 4-bit IMA/DVI ADPCM, whole blocks
    MsAdpcm,       // 4-bit Microsoft ADPCM, whole blocks (silence)
};

struct WavLayout {
    WavEncoding encoding = WavEncoding::Pcm16;
    int rate = 44100;
    int channels = 1;
    std::vector<Tone> tones = {Tone{}};
    // A LIST chunk after the data chunk, as many editors write.
    bool chunkAfterData = false;
    // Makes the data chunk odd-sized (8-bit mono: one more sample when even)
    // and last in the file, followed only by its pad byte.
    bool oddDataEndsFile = false;
};

void writeWav(const QString &path, const WavLayout &layout);
// A 16-bit mono tone at 44.1 kHz.
void writeTone(const QString &path, double frequencyHz, int durationMs);
// The length of the sound writeWav writes for layout, in milliseconds, after
// ADPCM's rounding up to whole blocks and the odd-length sample.
double wavDurationMs(const WavLayout &layout);

// A note of a Standard MIDI File; key < 0 is a rest.
struct Note {
    int key = 69;
    int durationMs = 500;
};
void writeMidi(const QString &path, const std::vector<Note> &notes);

void writeBytes(const QString &path, const QByteArray &bytes);

} // namespace testmedia

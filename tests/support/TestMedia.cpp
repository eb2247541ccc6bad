/*
 * Builds WAV and MIDI files as bytes in memory and writes each to disk in one go. For a WAV, the
 * layout's tones become one mono signal, encode turns that into the data bytes and the format
 * fields describing them, and writeWav wraps both in RIFF chunks. The sample buffer, the fact
 * chunk and wavDurationMs all take their length from frameCount, so they agree. Chunks are built
 * from the inside out, because a chunk's size is written ahead of its body.
 */
#include "TestMedia.h"

#include "FileNames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace testmedia {
namespace {

constexpr double kAmplitude = 0.5;
constexpr int kImaSamplesPerBlock = 441;  // divides 11025, 22050 and 44100
constexpr int kMsSamplesPerBlock = 882;   // divides 22050 and 44100

// Appends numbers low byte first, as RIFF wants: u16(0x1234) adds 34 12. Masking to eight bits
// writes negative values as two's complement, so u16(-256) adds 00 FF.
class Bytes {
public:
    void u8(int v) { data.append(char(v & 0xFF)); }
    void u16(int v) { u8(v); u8(v >> 8); }
    void u32(std::uint32_t v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); }
    void tag(const char *fourCc) { data.append(fourCc, 4); }
    void bytes(const QByteArray &b) { data.append(b); }
    void chunk(const char *fourCc, const QByteArray &body)
    {
        tag(fourCc);
        u32(std::uint32_t(body.size()));
        bytes(body);
        // The pad byte keeps the next chunk on an even offset but is not counted in the size: a
        // 15-byte body has size 15 and takes 16 bytes.
        if (body.size() % 2)
            u8(0);
    }
    QByteArray data;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Through the raw bytes, so names that are not UTF-8 are written too.
    FILE *out = std::fopen(toFileSystem(path).constData(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + path.toStdString());
    const bool ok = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) == size_t(bytes.size());
    // fclose comes first in the condition so the file is closed even after a short write. Its
    // result counts too, as buffered bytes may fail only when flushed.
    if (std::fclose(out) != 0 || !ok)
        throw std::runtime_error("cannot write " + path.toStdString());
}

bool isAdpcm(WavEncoding e) { return e == WavEncoding::ImaAdpcm || e == WavEncoding::MsAdpcm; }

int samplesPerBlock(WavEncoding e) { return e == WavEncoding::ImaAdpcm ? kImaSamplesPerBlock : kMsSamplesPerBlock; }

// Rounds each tone on its own, exactly as samples does, so the buffer holds every tone in full.
// ADPCM then rounds up to whole blocks: 500 ms at 11025 Hz is 5513 frames, which becomes 13 blocks
// of 441, or 5733.
std::int64_t frameCount(const WavLayout &layout)
{
    std::int64_t frames = 0;
    for (const Tone &tone : layout.tones)
        frames += std::llround(double(layout.rate) * tone.durationMs / 1000.0);
    if (isAdpcm(layout.encoding)) {
        const int block = samplesPerBlock(layout.encoding);
        frames = (frames + block - 1) / block * block;
    }
    // In 8-bit mono a frame is one byte, so an odd frame count makes an odd data chunk: 8000
    // becomes 8001.
    if (layout.oddDataEndsFile && frames % 2 == 0)
        ++frames;
    return frames;
}

// The tone sequence sampled at the rate, continuous in phase, silent after.
std::vector<double> samples(const WavLayout &layout)
{
    std::vector<double> out(size_t(frameCount(layout)), 0.0);
    double phase = 0;
    size_t at = 0;
    for (const Tone &tone : layout.tones) {
        const auto n = size_t(std::llround(double(layout.rate) * tone.durationMs / 1000.0));
        for (size_t i = 0; i < n && at < out.size(); ++i, ++at) {
            out[at] = tone.frequencyHz > 0 ? kAmplitude * std::sin(phase) : 0.0;
            // The phase is carried over from tone to tone, so a change of frequency makes no jump
            // in the wave. A 441 Hz tone at 44100 Hz advances a hundredth of a cycle per frame;
            // silence leaves the phase where it was.
            phase += 2 * std::numbers::pi * tone.frequencyHz / layout.rate;
        }
    }
    return out;
}

// Clamping before scaling keeps the result within -32767 to 32767, so it can be negated without
// leaving 16 bits.
int toPcm16(double s) { return int(std::lround(std::clamp(s, -1.0, 1.0) * 32767)); }

// Packs a sign bit, the position of the highest set bit and the four bits below it, then inverts
// them all. For 1000, adding the bias gives 1132, exponent 3 and mantissa 1, so 0x31 is inverted
// to 0xCE.
int muLaw(int pcm)
{
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    const int sign = pcm < 0 ? 0x80 : 0;
    if (sign)
        pcm = -pcm;
    // The clip leaves room for the bias: 32635 + 132 is 32767, still 15 bits. The bias also sets
    // bit 7 or a higher one, so even 0 has a leading bit.
    pcm = std::min(pcm, kClip) + kBias;
    int exponent = 7;
    for (int mask = 0x4000; !(pcm & mask) && exponent > 0; --exponent, mask >>= 1) {
    }
    const int mantissa = (pcm >> (exponent + 3)) & 0x0F;
    return ~(sign | (exponent << 4) | mantissa) & 0xFF;
}

int aLaw(int pcm)
{
    pcm >>= 3;
    int mask = 0xD5;
    // The sign is kept only in the mask. Subtracting one maps -1 to 0 and -2 to 1, so the negative
    // range also starts at zero.
    if (pcm < 0) {
        mask = 0x55;
        pcm = -pcm - 1;
    }
    int segment = 0;
    while (segment < 8 && pcm > (0x1F << segment))
        ++segment;
    if (segment >= 8)
        return 0x7F ^ mask;
    const int value = (segment << 4) | ((segment < 2 ? pcm >> 1 : pcm >> segment) & 0x0F);
    return value ^ mask;
}

constexpr std::array<int, 89> kImaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the nibble without its sign. Small differences shrink the step and large ones grow
// it: a 7 at index 0 moves the step from 7 to 16.
constexpr std::array<int, 8> kImaIndexSteps = {-1, -1, -1, -1, 2, 4, 6, 8};

// Each block stands alone: a 4-byte header with the first sample and step index 0, then 440
// nibbles in 220 bytes. The input must be a whole number of blocks, since the inner loop reads a
// full one without checking the size.
QByteArray imaAdpcm(const std::vector<double> &in)
{
    Bytes out;
    for (size_t block = 0; block < in.size(); block += kImaSamplesPerBlock) {
        int predicted = toPcm16(in[block]);
        int index = 0;
        out.u16(predicted);
        out.u8(index);
        out.u8(0);
        int pending = -1;
        for (size_t i = block + 1; i < block + kImaSamplesPerBlock; ++i) {
            int step = kImaSteps[size_t(index)];
            int diff = toPcm16(in[i]) - predicted;
            int nibble = 0;
            if (diff < 0) {
                nibble = 8;
                diff = -diff;
            }
            // Adds up the change a decoder will compute from the nibble. With step 7 and a
            // difference of 10, bits 4 and 2 are set, delta is 7 + 3 = 10, and the index rises by
            // 6.
            int delta = step >> 3;
            for (int bit = 4; bit; bit >>= 1, step >>= 1) {
                if (diff >= step) {
                    nibble |= bit;
                    diff -= step;
                    delta += step;
                }
            }
            // Predicts from the decoded value, not the input, so rounding errors do not build up
            // over the block.
            predicted = std::clamp(predicted + ((nibble & 8) ? -delta : delta), -32768, 32767);
            index = std::clamp(index + kImaIndexSteps[size_t(nibble & 7)], 0, 88);
            // The earlier sample goes in the low nibble. The 440 nibbles pair up evenly, so none
            // is left pending at the end of a block.
            if (pending < 0) {
                pending = nibble;
            } else {
                out.u8(pending | (nibble << 4));
                pending = -1;
            }
        }
    }
    return out.data;
}

// Silence: every block starts at zero with the smallest step and keeps it.
QByteArray msAdpcmSilence(size_t frames)
{
    Bytes out;
    for (size_t block = 0; block < frames; block += kMsSamplesPerBlock) {
        out.u8(0);   // predictor
        out.u16(16); // delta
        out.u16(0);  // sample 1
        out.u16(0);  // sample 2
        // The header holds the first two of the 882 frames; the other 880 take 440 bytes, making
        // 447 with the 7-byte header, the same as blockAlign in encode.
        out.bytes(QByteArray((kMsSamplesPerBlock - 2) / 2, '\0'));
    }
    return out.data;
}

struct Encoded {
    int formatTag = 1;
    int bitsPerSample = 16;
    int blockAlign = 2;
    QByteArray extra; // the fmt chunk past its 16 common bytes
    QByteArray data;
};

Encoded encode(const WavLayout &layout)
{
    const std::vector<double> mono = samples(layout);
    const int channels = layout.channels;
    Encoded e;
    Bytes data;
    // Interleaves the channels by writing each mono sample once per channel, so all channels sound
    // the same.
    auto eachSample = [&](auto write) {
        for (double s : mono)
            for (int c = 0; c < channels; ++c)
                write(s);
    };
    switch (layout.encoding) {
    case WavEncoding::Pcm8:
        e.bitsPerSample = 8;
        eachSample([&](double s) { data.u8(128 + int(std::lround(s * 127))); });
        break;
    case WavEncoding::Pcm16:
        eachSample([&](double s) { data.u16(toPcm16(s)); });
        break;
    case WavEncoding::Extensible16: {
        e.formatTag = 0xFFFE;
        Bytes ext;
        // 22 counts the bytes that follow: 2 for the valid bits, 4 for the channel mask and 16 for
        // the subformat.
        ext.u16(22);
        ext.u16(16);
        ext.u32(channels == 1 ? 0x4 : 0x3);
        ext.bytes(QByteArray::fromHex("0100000000001000800000aa00389b71"));
        e.extra = ext.data;
        eachSample([&](double s) { data.u16(toPcm16(s)); });
        break;
    }
    case WavEncoding::Float32:
        e.formatTag = 3;
        e.bitsPerSample = 32;
        e.extra = QByteArray(2, '\0');
        eachSample([&](double s) {
            const float f = float(s);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            data.u32(bits);
        });
        break;
    case WavEncoding::MuLaw:
    case WavEncoding::ALaw:
        e.formatTag = layout.encoding == WavEncoding::MuLaw ? 7 : 6;
        e.bitsPerSample = 8;
        e.extra = QByteArray(2, '\0');
        eachSample([&](double s) { data.u8(layout.encoding == WavEncoding::MuLaw ? muLaw(toPcm16(s)) : aLaw(toPcm16(s))); });
        break;
    case WavEncoding::ImaAdpcm: {
        // imaAdpcm lays out one channel only. encode runs before writeWav opens the file, so this
        // throw leaves the disk untouched.
        if (channels != 1)
            throw std::runtime_error("the IMA ADPCM writer writes mono only");
        e.formatTag = 0x11;
        e.bitsPerSample = 4;
        e.blockAlign = 4 + (kImaSamplesPerBlock - 1) / 2;
        Bytes ext;
        ext.u16(2);
        ext.u16(kImaSamplesPerBlock);
        e.extra = ext.data;
        data.bytes(imaAdpcm(mono));
        break;
    }
    case WavEncoding::MsAdpcm: {
        if (channels != 1)
            throw std::runtime_error("the MS ADPCM writer writes mono only");
        e.formatTag = 2;
        e.bitsPerSample = 4;
        e.blockAlign = 7 + (kMsSamplesPerBlock - 2) / 2;
        Bytes ext;
        // 32 counts the bytes that follow: two 16-bit fields and seven coefficient pairs of 4
        // bytes each.
        ext.u16(32);
        ext.u16(kMsSamplesPerBlock);
        ext.u16(7);
        for (auto [a, b] : {std::pair{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}) {
            ext.u16(a);
            ext.u16(b);
        }
        e.extra = ext.data;
        data.bytes(msAdpcmSilence(mono.size()));
        break;
    }
    }
    if (!isAdpcm(layout.encoding))
        e.blockAlign = channels * e.bitsPerSample / 8;
    e.data = data.data;
    return e;
}

} // namespace

double wavDurationMs(const WavLayout &layout)
{
    return 1000.0 * double(frameCount(layout)) / layout.rate;
}

void writeWav(const QString &path, const WavLayout &layout)
{
    const Encoded e = encode(layout);
    const std::int64_t frames = frameCount(layout);
    Bytes fmt;
    fmt.u16(e.formatTag);
    fmt.u16(layout.channels);
    fmt.u32(std::uint32_t(layout.rate));
    // An ADPCM block spans many frames, so its rate is divided by the block length: 44100 * 224 /
    // 441 is 22400 for IMA. The product is taken in 64 bits to avoid overflow.
    const std::int64_t bytesPerSecond = isAdpcm(layout.encoding)
                                            ? std::int64_t(layout.rate) * e.blockAlign / samplesPerBlock(layout.encoding)
                                            : std::int64_t(layout.rate) * e.blockAlign;
    fmt.u32(std::uint32_t(bytesPerSecond));
    fmt.u16(e.blockAlign);
    fmt.u16(e.bitsPerSample);
    fmt.bytes(e.extra);

    Bytes body;
    body.tag("WAVE");
    body.chunk("fmt ", fmt.data);
    if (e.formatTag != 1) {
        Bytes fact;
        fact.u32(std::uint32_t(frames));
        body.chunk("fact", fact.data);
    }
    body.chunk("data", e.data);
    // oddDataEndsFile wins over chunkAfterData, because the data chunk must then come last.
    if (layout.chunkAfterData && !layout.oddDataEndsFile) {
        Bytes info;
        info.tag("INFO");
        // The length 15 takes in the text's terminating zero.
        info.chunk("ISFT", QByteArray("Sound Recorder", 15));
        body.chunk("LIST", info.data);
    }
    Bytes riff;
    riff.tag("RIFF");
    riff.u32(std::uint32_t(body.data.size()));
    riff.bytes(body.data);
    writeFile(path, riff.data);
}

void writeTone(const QString &path, double frequencyHz, int durationMs)
{
    writeWav(path, WavLayout{.tones = {Tone{frequencyHz, durationMs}}});
}

// Format 0, one track; 500 ticks a quarter at 120 bpm makes a tick 1 ms.
void writeMidi(const QString &path, const std::vector<Note> &notes)
{
    Bytes track;
    // Writes a variable-length number, seven bits a byte, high group first, with the top bit set
    // on all but the last: 500 becomes 83 74. The do loop gives 0 its one byte.
    auto delta = [&](std::uint32_t ticks) {
        std::array<int, 4> groups{};
        int n = 0;
        do {
            groups[size_t(n++)] = int(ticks & 0x7F);
            ticks >>= 7;
        } while (ticks && n < 4);
        for (int i = n - 1; i >= 0; --i)
            track.u8(groups[size_t(i)] | (i ? 0x80 : 0));
    };
    delta(0);
    track.bytes(QByteArray::fromHex("ff510307a120")); // tempo 500000 us a quarter
    delta(0);
    track.bytes(QByteArray::fromHex("c000")); // program 0: piano
    std::uint32_t rest = 0;
    for (const Note &note : notes) {
        // Rests write no event; they add up into the delta before the next note, or before the end
        // of the track.
        if (note.key < 0) {
            rest += std::uint32_t(note.durationMs);
            continue;
        }
        delta(rest);
        track.u8(0x90);
        track.u8(note.key);
        track.u8(100);
        delta(std::uint32_t(note.durationMs));
        track.u8(0x80);
        track.u8(note.key);
        track.u8(0);
        rest = 0;
    }
    delta(rest);
    track.bytes(QByteArray::fromHex("ff2f00"));

    Bytes file;
    file.tag("MThd");
    for (int v : {0, 6, 0, 1, 500}) { // big-endian: length, format, tracks, division
        file.u8(v >> 8);
        file.u8(v);
    }
    file.tag("MTrk");
    // Bytes::chunk does not fit here: MIDI sizes are big-endian, and chunk would pad an odd track.
    const auto size = std::uint32_t(track.data.size());
    for (int shift : {24, 16, 8, 0})
        file.u8(int(size >> shift));
    file.bytes(track.data);
    writeFile(path, file.data);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    writeFile(path, bytes);
}

} // namespace testmedia

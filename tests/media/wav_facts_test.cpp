// What the WAV checks read of a header whose data chunk passes what
// GStreamer's WAV parser reads: RIFF sizes up to 4 GiB - 1, RF64 and BW64
// sizes from the ds64 chunk, a size the file does not hold, and formats
// the device reads itself or leaves to the parser. The files are sparse: a
// header, then a hole.

#include "FileChecks.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Encoding = WavSamples::Encoding;

// Appends the low bytes of value, least significant first: 40 in 4 bytes becomes 28 00 00 00. Bits
// above them are dropped, and bytes may be 8 at most, or the shift would pass the value's 64 bits.
void putLe(std::string &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

struct Header {
    const char *container = "RIFF"; // or RF64, BW64
    unsigned tag = 1;
    unsigned channels = 2;
    unsigned bits = 16;
    std::uint32_t mask = 0; // extensible's channel bits; tag 0xFFFE only
    unsigned subTag = 1;    // extensible's encoding
    // The size the header claims. In RF64 and BW64 it goes into the ds64 chunk, in RIFF into the
    // data word, which keeps only its low 32 bits.
    std::uint64_t dataBytes = 0;
    // The data word itself; by default the size, or 0xFFFFFFFF in RF64.
    std::optional<std::uint32_t> dataWord;
    // What the file holds after the header; by default all the data.
    std::optional<std::uint64_t> heldBytes;

    Header in(const char *name) const { return with([&](Header &h) { h.container = name; }); }
    Header as(unsigned t, unsigned c, unsigned b) const
    {
        return with([&](Header &h) { h.tag = t, h.channels = c, h.bits = b; });
    }
    Header speakers(std::uint32_t m, unsigned sub) const
    {
        // Replaces the tag that as() set but keeps its channels and bits, so speakers() comes
        // after as(): as(3, 8, 64).speakers(0x63F, 3) is an extensible header whose encoding is 3.
        return with([&](Header &h) { h.tag = 0xFFFE, h.mask = m, h.subTag = sub; });
    }
    Header word(std::uint32_t w) const { return with([&](Header &h) { h.dataWord = w; }); }
    Header holding(std::uint64_t held) const { return with([&](Header &h) { h.heldBytes = held; }); }

private:
    // Changes a copy and returns it, so calls chain in one expression and the header they start
    // from stays as it was.
    template <typename Change> Header with(Change change) const
    {
        Header h = *this;
        change(h);
        return h;
    }
};

// 16-bit stereo RIFF with a data chunk of bytes.
Header data(std::uint64_t bytes)
{
    Header h;
    h.dataBytes = bytes;
    return h;
}

// The rows fill this by position, so a member added or moved here shifts the values in every row.
struct Case {
    const char *title;
    Header header;
    bool mayJoin;
    // The samples the device reads itself, or none.
    std::optional<Encoding> encoding;
    // Compared, like channelMask, only in rows that name an encoding; the other rows leave both at
    // 0.
    std::uint64_t readBytes = 0;
    std::uint32_t channelMask = 0;
};

// GoogleTest finds this by its name and prints the row's title when a test fails, instead of the
// struct's raw bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.title; }


// Builds everything up to the first sample and gives its length in headerSize, which is also the
// offset of the samples: 12 + 24 + 8 = 44 bytes for a plain RIFF header, 36 more with a ds64
// chunk, 24 more when extensible.
std::string headerBytes(const Header &h, std::uint64_t &headerSize)
{
    const bool rf64 = std::string(h.container) != "RIFF";
    const bool extensible = h.tag == 0xFFFE;
    const unsigned fmtSize = extensible ? 40 : 16;
    // Bits are rounded up to whole bytes for each channel: 24-bit stereo takes 2 * 3 = 6 bytes a
    // frame, 4-bit mono takes 1.
    const unsigned blockAlign = h.channels * ((h.bits + 7) / 8);
    std::string out = h.container;
    putLe(out, rf64 ? 0xFFFFFFFF : 0, 4);
    out += "WAVE";
    if (rf64) {
        out += "ds64";
        // 28 bytes follow: three 8-byte fields and a 4-byte one. Only the second, the data size,
        // is filled in.
        putLe(out, 28, 4);
        putLe(out, 0, 8);
        putLe(out, h.dataBytes, 8);
        putLe(out, 0, 8);
        putLe(out, 0, 4);
    }
    out += "fmt ";
    putLe(out, fmtSize, 4);
    putLe(out, h.tag, 2);
    putLe(out, h.channels, 2);
    putLe(out, 48000, 4);
    putLe(out, 48000 * blockAlign, 4);
    putLe(out, blockAlign, 2);
    putLe(out, h.bits, 2);
    if (extensible) {
        // The 22 bytes of the extension: 2 for the bits, 4 for the mask, 2 for the encoding and
        // the 14 below. With the 16 before it and this 2-byte count they make the 40 of fmtSize.
        putLe(out, 22, 2);
        putLe(out, h.bits, 2);
        putLe(out, h.mask, 4);
        putLe(out, h.subTag, 2);
        // The length is passed because the bytes start with a zero: without it the string would be
        // empty and the chunk 14 bytes short.
        out += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    out += "data";
    // A word given by the row wins over the container's default, so a row can make it disagree
    // with the ds64 size.
    putLe(out, h.dataWord ? *h.dataWord : rf64 ? 0xFFFFFFFF : std::uint32_t(h.dataBytes), 4);
    headerSize = out.size();
    return out;
}

// Writes the header and makes the file as long as it holds; true on success.
bool writeSparse(const QString &path, const Header &h)
{
    std::uint64_t headerSize = 0;
    const std::string bytes = headerBytes(h, headerSize);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ftruncate lengthens the file without writing the samples, and the hole reads as zeros. With
    // heldBytes set, the file ends up shorter or longer than its header claims; the row claiming 1
    // << 63 bytes needs it, as that size does not fit off_t.
    const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
                         ::ftruncate(fd, off_t(headerSize + h.heldBytes.value_or(h.dataBytes))) == 0;
    if (fd >= 0)
        ::close(fd);
    return written;
}

// Above 0x7FFFFFFF yet within a 32-bit data word; kFiveGB does not fit one and needs the ds64
// chunk.
constexpr std::uint64_t kThreeGB = 3'000'000'000;
constexpr std::uint64_t kFiveGB = 5'000'000'000;

class WavFactsOfLargeData : public ::testing::TestWithParam<Case> {};

TEST_P(WavFactsOfLargeData, TellWhatTheDeviceReadsItself)
{
    const Case &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.wav"));
    ASSERT_TRUE(writeSparse(path, c.header));
    const WavFacts facts = readWavFacts(QFile::encodeName(path));
    EXPECT_EQ(facts.mayJoin, c.mayJoin);
    // Stops here on a mismatch, since the samples are dereferenced below.
    ASSERT_EQ(facts.largeSamples.has_value(), c.encoding.has_value());
    if (!c.encoding)
        return;
    const WavSamples &samples = *facts.largeSamples;
    std::uint64_t headerSize = 0;
    // Built again only for its size, the offset at which the samples must start.
    headerBytes(c.header, headerSize);
    EXPECT_EQ(samples.encoding, *c.encoding);
    EXPECT_EQ(samples.channels, c.header.channels);
    EXPECT_EQ(samples.rate, 48000u);
    EXPECT_EQ(samples.offset, std::int64_t(headerSize));
    EXPECT_EQ(samples.size, c.readBytes);
    EXPECT_EQ(samples.channelMask, c.channelMask);
}

// Expected sizes are whole frames: at 4 bytes a frame, 0xFFFFFFFF gives 0xFFFFFFFC and 1'000'001
// held bytes give 1'000'000. The border for RIFF lies between 0x7FFFFFFC, left to the parser, and
// 0x80000000, one frame more. The claimed size decides, not the file's length, so 4000 claimed in
// a 3 GB file stays with the parser. A mask naming 2 speakers for 6 channels is expected back as
// 0.
const Case kCases[] = {
    {"RIFF, 3 GB of 16-bit stereo", data(kThreeGB), true, Encoding::Signed16, kThreeGB, 0},
    {"RIFF, the largest size the parser reads", data(0x7FFFFFFC), true, std::nullopt, 0, 0},
    {"RIFF, one frame more", data(0x80000000), true, Encoding::Signed16, 0x80000000, 0},
    {"RIFF, the largest size of all, in whole frames", data(0xFFFFFFFF), true, Encoding::Signed16, 0xFFFFFFFC, 0},
    {"RIFF, an unknown size: what the file holds", data(0xFFFFFFFF).holding(1'000'001), true, Encoding::Signed16,
     1'000'000, 0},
    {"RIFF, a size smaller than the file, zeros after it", data(4000).holding(kThreeGB), true, std::nullopt, 0, 0},
    {"RF64, 5 GB by its ds64 chunk", data(kFiveGB).in("RF64"), true, Encoding::Signed16, kFiveGB, 0},
    {"BW64, 5 GB", data(kFiveGB).in("BW64"), true, Encoding::Signed16, kFiveGB, 0},
    {"RF64, a small one: the parser reads it", data(4000).in("RF64"), true, std::nullopt, 0, 0},
    {"RF64, a ds64 size past any file: what the file holds",
     data(std::uint64_t(1) << 63).in("RF64").holding(4'000'000), true, Encoding::Signed16, 4'000'000, 0},
    {"RF64, a data word of its own in place of 0xFFFFFFFF", data(kFiveGB).in("RF64").word(4000), true,
     std::nullopt, 0, 0},
    {"8-bit", data(kThreeGB).as(1, 1, 8), true, Encoding::Unsigned8, kThreeGB, 0},
    {"24-bit", data(kThreeGB).as(1, 2, 24), true, Encoding::Signed24, kThreeGB, 0},
    {"32-bit", data(kThreeGB).as(1, 2, 32), true, Encoding::Signed32, kThreeGB, 0},
    {"float 32-bit", data(kThreeGB).as(3, 2, 32), true, Encoding::Float32, kThreeGB, 0},
    {"A-law", data(kThreeGB).as(6, 2, 8), true, Encoding::ALaw, kThreeGB, 0},
    {"mu-law", data(kThreeGB).as(7, 2, 8), true, Encoding::MuLaw, kThreeGB, 0},
    {"extensible 7.1 float 64-bit, its speakers named", data(kFiveGB).in("RF64").as(3, 8, 64).speakers(0x63F, 3),
     true, Encoding::Float64, kFiveGB / 64 * 64, 0x63F},
    {"extensible whose bits name fewer speakers than its channels", data(kThreeGB).as(1, 6, 16).speakers(0x3, 1),
     true, Encoding::Signed16, kThreeGB, 0},
    {"ADPCM: left to the parser", data(kThreeGB).as(2, 1, 4), false, std::nullopt, 0, 0},
};

// Tests are numbered by row, so a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Rows, WavFactsOfLargeData, ::testing::ValuesIn(kCases));

} // namespace

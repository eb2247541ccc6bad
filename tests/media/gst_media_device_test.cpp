// The GStreamer media device against real files written here, through sinks
// that run in real time and need no sound server or display.

#include "AviWriter.h"
#include "FileNames.h"
#include "GstMediaDevice.h"
#include "MidiRendering.h"
#include "PlayerError.h"
#include "PumpUntil.h"
#include "RaisedError.h"
#include "Settle.h"
#include "TestMedia.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <vector>

using namespace testmedia;

namespace {

// With sync=true a fakesink holds each buffer until its clock time, so positions advance as they
// would on a real output. Without it a file would rush to its end, and the checks on positions and
// playing time would mean nothing. The first description takes the sound: the playback error test
// puts its failing element there and plays a WAV.
const MediaSinks kRealTimeSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")};
// "At once" against "never"; no speed is asserted.
constexpr int kPromptMs = 1000;
// The longest ring-out a MIDI file's length takes in after its last event.
constexpr int kMidiTailMaxMs = int(kMidiTailMax / GST_MSECOND);

// The condition is never true, so pumpUntil handles events for the whole time. Use this rather
// than a sleep where a late notice must have its chance to arrive.
void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// GStreamer loads its parts at the first open in a process, which takes
// seconds under the sanitisers. One WAV is opened before the tests, so a
// bound telling "at once" from "never" times the test's own open, whichever
// test of the file (and whichever shard of them) comes first.
class GstWarmedUp : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Declared before the device, so the folder is removed only after the device is gone.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("warm.wav"));
        // A WAV needs no soundfont, so the warm-up also works in the child processes that the
        // soundfont tests start, where this environment is set up too.
        writeTone(file, 440, 100);
        // The same sinks as the tests use, so that what these need is loaded here as well.
        GstMediaDevice device{kRealTimeSinks};
        openSettled(device, file);
        device.close();
    }
};
// Registered while statics are initialised, before any test runs. GoogleTest owns the object from
// here on and deletes it, so nothing else may. The pointer exists only to make the call happen,
// hence maybe_unused.
[[maybe_unused]] ::testing::Environment *const gstWarmedUp = ::testing::AddGlobalTestEnvironment(new GstWarmedUp);

// GoogleTest builds a new fixture for each test, so no test sees the files or the device state of
// another.
class DeviceTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    // Must stay above the device: members are destroyed in reverse order, so the device lets go of
    // its file before the folder is removed.
    QTemporaryDir dir;
    GstMediaDevice device{kRealTimeSinks};
};

// The four operations in the table raise the same message, while mode and position answer with
// NotReady and 0, so a caller may ask for these two at any time.
TEST_F(DeviceTest, WithNoFileOpenEveryOperationButModeAndPositionRaises)
{
    const std::pair<const char *, std::function<void()>> operations[] = {
        {"play", [&] { device.play(); }},
        {"pause", [&] { device.pause(); }},
        {"stop", [&] { device.stop(); }},
        {"length", [&] { device.lengthMs(); }},
    };
    // The name is added to the failure text, as the expectation is the same line for all the
    // operations.
    for (const auto &[name, operation] : operations)
        EXPECT_EQ(errorOf(operation), QString::fromLatin1(kNoDeviceOpen)) << name;
    EXPECT_EQ(device.mode(), MediaMode::NotReady);
    EXPECT_EQ(device.positionMs(), 0);
    EXPECT_FALSE(device.isOpen());
    EXPECT_FALSE(device.hasEnded());
}

// The operations by state, in the order a person meets them.
struct MediaKind {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    const char *fileName;
    // Is given the full path in the test's folder and creates the file there.
    std::function<void(const QString &)> write;
    // What lengthMs() should report, to within 50 ms. For MIDI this is more than the sum of the
    // notes.
    int lengthMs;
};

class OperationByState : public DeviceTest, public ::testing::WithParamInterface<MediaKind> {};

// Walks one device through its states in a single run. The steps depend on each other: the
// position after the pause is the base for the check after the stop, and that one for the check
// after play, so a step cannot be moved or dropped alone.
TEST_P(OperationByState, FollowsTheTable)
{
    const MediaKind &kind = GetParam();
    const QString file = path(QString::fromLatin1(kind.fileName));
    kind.write(file);
    // Counted rather than flagged, so that a second notice for the same end shows up in the last
    // check.
    int endNotices = 0;
    device.setEndListener([&] { ++endNotices; });

    openSettled(device, file);
    EXPECT_TRUE(device.isOpen());
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    EXPECT_EQ(device.positionMs(), 0);
    // The tolerance is wide because the ADPCM, MIDI and AVI lengths need not come out at a whole
    // number of milliseconds.
    EXPECT_NEAR(device.lengthMs(), kind.lengthMs, 50);

    // Stopped: pause does nothing.
    device.pause();
    EXPECT_EQ(device.mode(), MediaMode::Stopped);

    QElapsedTimer call;
    call.start();
    device.play();
    EXPECT_LT(call.elapsed(), kPromptMs) << "play returns at once";
    EXPECT_EQ(device.mode(), MediaMode::Playing);
    // Allows 1000 ms for the sound to start and 200 ms to play up to the position, 1200 ms in all.
    ASSERT_TRUE(pumpUntil([&] { return device.positionMs() >= 200; }, kPromptMs + 200));

    device.pause();
    EXPECT_EQ(device.mode(), MediaMode::Paused);
    // The mode changes as soon as pause() is called, but the pause itself is carried out later.
    // Reading the position before it has settled could catch a value that still moves, and the
    // check for holding still would fail.
    ASSERT_TRUE(settle(device));
    EXPECT_EQ(device.mode(), MediaMode::Paused);
    const int pausedAt = device.positionMs();
    pumpFor(150);
    // Compared after 150 ms, against a tolerance of 5 ms: a device that went on playing would be
    // about 150 ms further.
    EXPECT_NEAR(device.positionMs(), pausedAt, 5) << "paused holds still";

    device.pause();
    EXPECT_EQ(device.mode(), MediaMode::Playing) << "pause resumes when paused";
    // Measured from the paused position, so it proves that time moves again and not only that the
    // mode changed.
    ASSERT_TRUE(pumpUntil([&] { return device.positionMs() >= pausedAt + 100; }, kPromptMs));

    device.stop();
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    ASSERT_TRUE(settle(device));
    const int stoppedAt = device.positionMs();
    // The wait above saw at least pausedAt + 100 before the stop, so a lower value would mean that
    // stop had rewound. With a pause at 210 ms, the stop must lie at 310 ms or later.
    EXPECT_GE(stoppedAt, pausedAt + 100) << "stop keeps the position";
    pumpFor(150);
    EXPECT_NEAR(device.positionMs(), stoppedAt, 5);

    device.play();
    // Read straight after play(), with no events handled in between, so the position must already
    // be right while the start is still under way.
    EXPECT_GE(device.positionMs(), stoppedAt - 5) << "play starts where it stopped";
    // The limit is the whole length plus 1000 ms, though less than that is left to play: 2000 ms
    // for the one-second WAV.
    ASSERT_TRUE(pumpUntil([&] { return endNotices == 1; }, kind.lengthMs + kPromptMs)) << "ends on its own";
    EXPECT_TRUE(device.hasEnded());
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    // Exactly equal, not merely near: at the end the position is the reported length, so a
    // progress bar can reach its last step.
    EXPECT_EQ(device.positionMs(), device.lengthMs());
    EXPECT_EQ(device.takePlaybackError(), std::nullopt);

    // Ended: pause does nothing; play rewinds.
    device.pause();
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    device.play();
    // Play clears the ended state at once, before the rewind has been carried out.
    EXPECT_FALSE(device.hasEnded());
    EXPECT_EQ(device.mode(), MediaMode::Playing);
    // The position was the full length a moment ago, at least about 1000 ms in these cases, so a
    // value under 100 can only come from the rewind.
    EXPECT_LT(device.positionMs(), 100) << "play at the end rewinds";
    ASSERT_TRUE(pumpUntil([&] { return device.positionMs() >= 100; }, kPromptMs));

    device.stop();
    EXPECT_FALSE(device.hasEnded());
    device.close();
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.mode(), MediaMode::NotReady);
    // Still one: neither the replay, cut short by stop, nor the close counts as reaching the end.
    EXPECT_EQ(endNotices, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Media, OperationByState,
    ::testing::Values(MediaKind{"Wav", "tone.wav", [](const QString &p) { writeTone(p, 440, 1000); }, 1000},
                      MediaKind{"AdpcmWav", "adpcm.wav",
                                [](const QString &p) {
                                    // The rate is low, as the ADPCM length is the one that a wrong
                                    // byte rate would upset most visibly.
                                    writeWav(p, WavLayout{.encoding = WavEncoding::ImaAdpcm,
                                                        .rate = 11025,
                                                        .tones = {Tone{440, 1000}}});
                                },
                                1000},
                      MediaKind{"Midi", "tune.mid",
                                [](const QString &p) { writeMidi(p, {{60, 400}, {64, 400}, {67, 400}}); },
                                // The notes, and the ring-out the length takes in.
                                1200 + kMidiTailMaxMs},
                      MediaKind{"Avi", "clip.avi", [](const QString &p) { writeAvi(p, 1000); }, 1000}),
    [](const auto &info) { return std::string(info.param.name); });

// Files the device must refuse, promptly and with a clear message; no file is
// open afterwards.
struct BadInput {
    const char *name;
    const char *fileName;
    // Returns void because the ASSERT macros need it. A failed ASSERT in here leaves only this
    // function, and the test body goes on after it.
    std::function<void(const QString &)> make;
    const char *message; // after "<path>: "
};

// The seed is fixed, so the bytes are the same on every run and the expected message cannot change
// with them. The cast keeps the low 8 bits of each number.
QByteArray randomBytes(int count)
{
    std::mt19937 generator(7);
    QByteArray bytes(count, '\0');
    for (char &b : bytes)
        b = char(generator());
    return bytes;
}

// A file that cannot be opened gives an empty array, the same as an empty file does.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first track's length field, just after the 14-byte header.
QByteArray withTrackLength(QByteArray midi, quint32 length)
{
    // MIDI numbers are big-endian, so the highest byte goes first: a length of 0x0102 is written
    // as 00 00 01 02. The field starts at 18 because the 14-byte header is followed by the track's
    // 4-byte name. The array is taken by value, so the caller's bytes stay as they were.
    for (int i = 0; i < 4; ++i)
        midi[18 + i] = char((length >> (8 * (3 - i))) & 0xFF);
    return midi;
}

class RefusedInput : public DeviceTest, public ::testing::WithParamInterface<BadInput> {};

// A good file is opened before the bad one, so the test also shows that a refused open closes what
// was open before, and does not leave the old file in place.
TEST_P(RefusedInput, RaisesItsReasonAndLeavesNoFileOpen)
{
    const BadInput &input = GetParam();
    const QString good = path(QStringLiteral("good.wav"));
    writeTone(good, 440, 200);
    openSettled(device, good);
    const QString file = path(QString::fromLatin1(input.fileName));
    input.make(file);

    QElapsedTimer timer;
    timer.start();
    const QString error = openFailure(device, file);
    // Matters most for the FIFO: opening one for reading waits until somebody writes to it, which
    // nobody does here.
    EXPECT_LT(timer.elapsed(), kPromptMs) << "never hangs";
    // The whole text is compared, including the path in front. Several of the reasons are
    // GStreamer's or the system's own words, so they depend on the language the tests run in.
    EXPECT_EQ(error, file + QStringLiteral(": ") + QString::fromUtf8(input.message));
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.mode(), MediaMode::NotReady);
    EXPECT_EQ(errorOf([&] { device.play(); }), QString::fromLatin1(kNoDeviceOpen));

    // The refusal must leave nothing behind that spoils the device for later use.
    openSettled(device, good);
    EXPECT_EQ(device.lengthMs(), 200) << "the device still opens the next file";
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedInput,
    ::testing::Values(
        BadInput{"Fifo", "x.wav", [](const QString &p) { ASSERT_EQ(mkfifo(toFileSystem(p).constData(), 0600), 0); },
                 "Not a regular file"},
        BadInput{"Folder", "a.wav", [](const QString &p) { ASSERT_TRUE(QDir().mkdir(p)); }, "Is a folder, not a file"},
        BadInput{"Missing", "gone.wav", [](const QString &) {}, "No such file or directory"},
        BadInput{"Vanished", "vanished.wav",
                 [](const QString &p) {
                     // Written and then removed, so the path names a file that did exist, unlike
                     // the case above.
                     writeTone(p, 440, 200);
                     QFile::remove(p);
                 },
                 "No such file or directory"},
        BadInput{"Empty", "e.wav", [](const QString &p) { writeBytes(p, {}); }, "Stream contains no data."},
        BadInput{"RandomWav", "r.wav", [](const QString &p) { writeBytes(p, randomBytes(8000)); },
                 "Could not determine type of stream."},
        BadInput{"RandomMidi", "r.mid", [](const QString &p) { writeBytes(p, randomBytes(8000)); },
                 "Could not determine type of stream."},
        BadInput{"RandomAvi", "r.avi", [](const QString &p) { writeBytes(p, randomBytes(8000)); },
                 "Could not determine type of stream."},
        BadInput{"Text", "notes.wav",
                 [](const QString &p) { writeBytes(p, QByteArray("a line of plain text\n").repeated(200)); },
                 "This appears to be a text file"},
        BadInput{"HeaderOnly", "header.wav",
                 [](const QString &p) {
                     writeTone(p, 440, 200);
                     QFile f(p);
                     // In a plain PCM WAV the first 44 bytes are the RIFF header (12), the format
                     // chunk (24) and the header of the data chunk (8). The type is therefore
                     // recognised, but there is no sound after it.
                     ASSERT_TRUE(f.resize(44));
                 },
                 "The file holds no sound or picture that can be played"},
        // GStreamer's MIDI parser divides by it.
        BadInput{"MidiDivisionZero", "zero.mid",
                 [](const QString &p) {
                     writeMidi(p, {{60, 200}});
                     QByteArray bytes = readBytes(p);
                     // The division is the last field of the MIDI header: name (4), length (4),
                     // format (2) and track count (2) come before it, which puts it at 12 and 13.
                     // The rest of the file stays valid, so only the division can cause the
                     // refusal.
                     bytes[12] = bytes[13] = 0;
                     writeBytes(p, bytes);
                 },
                 "The MIDI file is damaged: its time division is 0"}),
    [](const auto &info) { return std::string(info.param.name); });

// MIDI files that GStreamer's MIDI parser would spin on, read past its buffer
// or crash on are mended before it sees them, and play what they hold:
// written for 200 + 200 ms; the cut one loses its last event, not its time.
struct MendedMidi {
    const char *name;
    // Takes the bytes of a good file and returns the damaged ones.
    std::function<QByteArray(const QByteArray &)> damage;
    // The length of the notes alone; the test adds the ring-out.
    int lengthMs;
};

class MendedMidiFile : public DeviceTest, public ::testing::WithParamInterface<MendedMidi> {};

// The length alone would not show that the mended bytes can be played, so the file is also played
// to its end and must leave no playback error.
TEST_P(MendedMidiFile, PlaysToItsEnd)
{
    const MendedMidi &input = GetParam();
    const QString file = path(QStringLiteral("mended.mid"));
    writeMidi(file, {{60, 200}, {64, 200}});
    writeBytes(file, input.damage(readBytes(file)));
    openSettled(device, file);
    EXPECT_NEAR(device.lengthMs(), input.lengthMs + kMidiTailMaxMs, 50);
    device.play();
    EXPECT_TRUE(pumpUntil([&] { return device.hasEnded(); }, input.lengthMs + kMidiTailMaxMs + kPromptMs));
    EXPECT_EQ(device.takePlaybackError(), std::nullopt);
}

// The track of writeMidi: its length at 18, its events from 22, the first
// note's status at 33 (after the tempo and the program change).
INSTANTIATE_TEST_SUITE_P(
    Files, MendedMidiFile,
    ::testing::Values(
        MendedMidi{"TrackLengthOfAllOnes", [](const QByteArray &b) { return withTrackLength(b, 0xFFFFFFFF); }, 400},
        MendedMidi{"CutInTheLastNote", [](const QByteArray &b) { return b.chopped(5); }, 400},
        MendedMidi{"SystemCommonByte",
                   [](const QByteArray &b) {
                       QByteArray out = b;
                       // The time before the note has already been read when the parser gets to
                       // 33. It then meets F1 with its one data byte 00, and the second 00 serves
                       // as the time before the note, whose status follows unchanged.
                       out.insert(33, QByteArray::fromHex("f10000"));
                       // The track is the last thing in the file, so its length is all that
                       // follows offset 22. Three bytes were put in, so the length grows by three;
                       // with the old one the track would seem to end before its last event.
                       return withTrackLength(out, quint32(out.size() - 22));
                   },
                   400},
        MendedMidi{"RealTimeBytes",
                   [](const QByteArray &b) {
                       QByteArray out = b;
                       // Real-time bytes carry no data, so each is followed only by a 00, the time
                       // before the next event.
                       out.insert(33, QByteArray::fromHex("f800fe00"));
                       return withTrackLength(out, quint32(out.size() - 22));
                   },
                   400},
        MendedMidi{"RmidWrapper",
                   [](const QByteArray &b) {
                       QByteArray out = "RIFF" + QByteArray(4, 0) + "RMIDdata" + QByteArray(4, 0) + b;
                       // RIFF sizes are little-endian, unlike those of MIDI. The wrapper is 20
                       // bytes long, and the outer size leaves out its own first 8: for 100 bytes
                       // of MIDI the file has 120, the outer size is 112 and the data size 100.
                       for (int i = 0; i < 4; ++i) {
                           out[4 + i] = char(((out.size() - 8) >> (8 * i)) & 0xFF);
                           out[16 + i] = char((b.size() >> (8 * i)) & 0xFF);
                       }
                       return out;
                   },
                   400},
        MendedMidi{"Id3Tag", [](const QByteArray &b) { return "ID3" + QByteArray::fromHex("03000000000004") + "abcd" + b; },
                   400},
        // 25 frames of 40 ticks: 1000 ticks a second, as the file's 500
        // ticks a quarter at 500000 us a quarter.
        MendedMidi{"SmpteDivision",
                   [](const QByteArray &b) {
                       QByteArray out = b;
                       // As a signed byte this is -25. A negative high byte marks a division in
                       // frames a second rather than in ticks a quarter.
                       out[12] = char(0xE7);
                       out[13] = char(40);
                       return out;
                   },
                   400}),
    [](const auto &info) { return std::string(info.param.name); });

// Chunks of kinds a MIDI player does not know are skipped, wherever they are.
TEST_F(DeviceTest, PlaysAMidiFileWithChunksOfUnknownKinds)
{
    const QString file = path(QStringLiteral("extra.mid"));
    writeMidi(file, {{60, 300}, {64, 300}});
    QByteArray bytes = readBytes(file);
    // A four-letter kind, a big-endian length of 5 and five bytes. MIDI chunks have no padding, so
    // the next one starts right after an odd length.
    const QByteArray unknown = QByteArray("XFIH") + QByteArray::fromHex("00000005") + "hello";
    bytes.insert(14, unknown); // after the header
    // An empty chunk after the last track: the reader must cope with a length of 0 and with the
    // file ending right there.
    bytes.append(QByteArray("ZZZZ") + QByteArray::fromHex("00000000"));
    writeBytes(file, bytes);
    openSettled(device, file);
    EXPECT_NEAR(device.lengthMs(), 600 + kMidiTailMaxMs, 50);
    device.play();
    EXPECT_TRUE(pumpUntil([&] { return device.hasEnded(); }, 600 + kMidiTailMaxMs + kPromptMs));
    EXPECT_EQ(device.takePlaybackError(), std::nullopt);
}

TEST_F(DeviceTest, RefusesAFileItCannotRead)
{
    // The permission bits do not hold root back, so the open would succeed and the test would fail
    // for no fault of the device.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads any file";
    const QString file = path(QStringLiteral("locked.wav"));
    writeTone(file, 440, 200);
    // With all permissions gone even the file's owner may not read it.
    ASSERT_EQ(chmod(toFileSystem(file).constData(), 0), 0);
    EXPECT_EQ(openFailure(device, file), file + QStringLiteral(": Permission denied"));
    EXPECT_FALSE(device.isOpen());
}

// Names that break URIs pasted from strings, and one that is not UTF-8.
class AwkwardName : public DeviceTest, public ::testing::WithParamInterface<QString> {};

TEST_P(AwkwardName, Plays)
{
    const QString file = path(GetParam());
    writeTone(file, 440, 300);
    struct stat written {};
    // Makes sure that the file lies on disk under exactly the bytes toFileSystem gives, so a
    // failure further down is about opening and not about writing.
    ASSERT_EQ(::stat(toFileSystem(file).constData(), &written), 0);
    openSettled(device, file);
    EXPECT_EQ(device.lengthMs(), 300);
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return device.hasEnded(); }, 300 + kPromptMs));
    device.close();
    // QTemporaryDir cannot remove a name that is not UTF-8.
    ::unlink(toFileSystem(file).constData());
}

// In a URI, # starts a fragment, ? a query and % an escape, so such a name is cut or changed
// unless it is encoded. The bytes E9 and FF are not valid UTF-8 here and must survive the way
// through QString. The cases go by number, since these names could not be part of a test's name.
INSTANTIATE_TEST_SUITE_P(Names, AwkwardName,
                         ::testing::Values(QStringLiteral("with spaces.wav"), QStringLiteral("#1 hash.wav"),
                                           QStringLiteral("100% sure.wav"), QStringLiteral("what?.wav"),
                                           QStringLiteral("Grüße ♪ ñ.wav"),
                                           fromFileSystem(QByteArray("latin1 caf\xe9 \xff.wav")),
                                           fromFileSystem(QByteArray("\xef\xbb\xbfstarts with a BOM.wav"))));

// WAVs as old Windows programs wrote them play for their whole length.
struct WavCase {
    const char *name;
    WavLayout layout;
};

class WavFormat : public DeviceTest, public ::testing::WithParamInterface<WavCase> {};

TEST_P(WavFormat, PlaysForItsWholeLength)
{
    const WavLayout &layout = GetParam().layout;
    const QString file = path(QStringLiteral("sound.wav"));
    writeWav(file, layout);
    // Worked out from the layout and not read back from the file, so it is independent of what the
    // device reports.
    const double writtenMs = wavDurationMs(layout);
    openSettled(device, file);
    EXPECT_NEAR(device.lengthMs(), writtenMs, 3);
    // Started before play(), so the time includes the start and cannot come out shorter than the
    // sound itself.
    QElapsedTimer played;
    played.start();
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return device.hasEnded(); }, int(writtenMs) + kPromptMs)) << "ends on its own";
    // Needed beside the checks on the end and the position: a stream that ended at once would also
    // report its end, with the position at the full length.
    EXPECT_GE(played.elapsed(), writtenMs - 50) << "plays in real time, not ending at once";
    EXPECT_EQ(device.positionMs(), device.lengthMs());
    EXPECT_EQ(device.takePlaybackError(), std::nullopt);
}

// Cut right after the header of the chunk that follows its sound, a WAV
// plays whole and at once: pulled, GStreamer's parser spun on it for ever and
// the open waited out its 10 s bound.
TEST_F(DeviceTest, PlaysAWavCutInTheChunkAfterItsSound)
{
    const QString file = path(QStringLiteral("cut.wav"));
    const WavLayout layout{.encoding = WavEncoding::Pcm16, .rate = 22050, .tones = {Tone{440, 400}}, .chunkAfterData = true};
    writeWav(file, layout);
    QByteArray bytes = readBytes(file);
    // Keeps the chunk's 4-byte name and 4-byte size and drops its contents. The search runs from
    // the end because the chunk lies after the sound.
    bytes.truncate(bytes.lastIndexOf("LIST") + 8);
    writeBytes(file, bytes);
    QElapsedTimer timer;
    timer.start();
    openSettled(device, file);
    // Well below the 10 s bound, so an open that had to wait for it would fail here.
    EXPECT_LT(timer.elapsed(), kPromptMs);
    EXPECT_NEAR(device.lengthMs(), 400, 3);
    device.play();
    ASSERT_TRUE(pumpUntil([&] { return device.hasEnded(); }, 400 + kPromptMs));
    EXPECT_EQ(device.positionMs(), device.lengthMs());
    EXPECT_EQ(device.takePlaybackError(), std::nullopt);
}

WavLayout wav(WavEncoding encoding, int rate, int channels = 1)
{
    return WavLayout{.encoding = encoding,
                   .rate = rate,
                   .channels = channels,
                   .tones = {Tone{440, 200}, Tone{880, 200}}};
}

// Changes its own copy and returns it, so it can be wrapped around wav() in the table below.
WavLayout withChunkAfterData(WavLayout layout)
{
    layout.chunkAfterData = true;
    return layout;
}

// RIFF pads a chunk of odd size to an even one, so sound of odd size at the very end of a file is
// an edge case for a reader that counts on the padding.
WavLayout withOddDataEndingTheFile(WavLayout layout)
{
    layout.oddDataEndsFile = true;
    return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WavFormat,
    ::testing::Values(WavCase{"Pcm8Mono11025", wav(WavEncoding::Pcm8, 11025)},
                      WavCase{"Pcm8Mono22050", wav(WavEncoding::Pcm8, 22050)},
                      WavCase{"Pcm8Mono44100", wav(WavEncoding::Pcm8, 44100)},
                      WavCase{"Pcm8MonoOddRate11127", wav(WavEncoding::Pcm8, 11127)},
                      WavCase{"Pcm16Stereo44100", wav(WavEncoding::Pcm16, 44100, 2)},
                      WavCase{"Pcm16StereoOddRate37800", wav(WavEncoding::Pcm16, 37800, 2)},
                      WavCase{"ChunkAfterData", withChunkAfterData(wav(WavEncoding::Pcm8, 22050))},
                      WavCase{"OddDataEndsFile11025", withOddDataEndingTheFile(wav(WavEncoding::Pcm8, 11025))},
                      WavCase{"OddDataEndsFile22050", withOddDataEndingTheFile(wav(WavEncoding::Pcm8, 22050))},
                      WavCase{"Float32", wav(WavEncoding::Float32, 44100)},
                      WavCase{"Extensible", wav(WavEncoding::Extensible16, 48000, 2)},
                      WavCase{"MuLaw", wav(WavEncoding::MuLaw, 8000)},
                      WavCase{"ALaw", wav(WavEncoding::ALaw, 8000)}),
    [](const auto &info) { return std::string(info.param.name); });

// GStreamer 1.22's wavparse takes ADPCM's byte rate as about twice what it
// is; these must still report and play their whole length.
INSTANTIATE_TEST_SUITE_P(
    Adpcm, WavFormat,
    ::testing::Values(WavCase{"ImaAdpcm11025", wav(WavEncoding::ImaAdpcm, 11025)},
                      WavCase{"ImaAdpcm22050", wav(WavEncoding::ImaAdpcm, 22050)},
                      WavCase{"MsAdpcm22050", wav(WavEncoding::MsAdpcm, 22050)}),
    [](const auto &info) { return std::string(info.param.name); });

// Does without the fixture, since it needs a device with a failing sink of its own.
TEST(PlaybackError, EndsPlaybackAndIsHandedOutOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tone.wav"));
    writeTone(file, 440, 1000);
    // identity fails the stream part-way, as a broken decoder would.
    GstMediaDevice device(MediaSinks{QStringLiteral("identity error-after=5 ! fakesink sync=true"),
                                     QStringLiteral("fakesink sync=true")});
    int endNotices = 0;
    device.setEndListener([&] { ++endNotices; });
    openSettled(device, file);
    device.play();
    // A failure gives the same single end notice as a normal end, so a listener waiting for the
    // end is not left waiting.
    ASSERT_TRUE(pumpUntil([&] { return endNotices == 1; }, 1000 + kPromptMs));
    EXPECT_TRUE(device.hasEnded());
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    const auto error = device.takePlaybackError();
    // Has to be an ASSERT, as the lines below read the value.
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->message.startsWith(file + QStringLiteral(": "))) << error->message.toStdString();
    // The stream failed and not the sound output, and the error must keep the two apart.
    EXPECT_FALSE(error->soundOutput);
    // The first call took the error away, so it cannot be reported twice.
    EXPECT_EQ(device.takePlaybackError(), std::nullopt);
    device.play();
    // Checked straight after play() without handling events, as the failing sink is still in
    // place.
    EXPECT_EQ(device.mode(), MediaMode::Playing) << "play starts the file afresh";
}

TEST_F(DeviceTest, AnEndOfTheFileBeforeIsNotReportedForTheNext)
{
    const QString first = path(QStringLiteral("first.wav"));
    const QString second = path(QStringLiteral("second.wav"));
    writeTone(first, 440, 100);
    writeTone(second, 880, 1000);
    int endNotices = 0;
    device.setEndListener([&] { ++endNotices; });
    openSettled(device, first);
    device.play();
    // The first ends; its notice waits in the window's queue, unread.
    QDeadlineTimer deadline(5000);
    // Sleeps instead of pumping, so that the notice stays queued. hasEnded() must therefore turn
    // true without this thread handling events.
    while (!device.hasEnded() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(device.hasEnded());
    openSettled(device, second);
    // Gives a leftover notice of the first file time to arrive; without it the count could be 0
    // only because nothing had been delivered yet.
    pumpFor(200);
    EXPECT_EQ(endNotices, 0);
    EXPECT_FALSE(device.hasEnded());
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
}

// The latest command wins: each case gives its commands at once, as quick
// clicks do, and the device settles where the last one leads.
TEST_F(DeviceTest, TheLatestCommandWins)
{
    const QString first = path(QStringLiteral("first.wav"));
    // Twice as long as the first, so the reported length tells which of the two files is open.
    const QString second = path(QStringLiteral("second.wav"));
    writeTone(first, 440, 1000);
    writeTone(second, 880, 2000);
    int failures = 0;
    device.setFailureListener([&](const PlaybackError &) { ++failures; });

    // Another file asked for while one opens: only that one plays.
    device.open(first);
    device.play();
    device.open(second);
    device.play();
    // The first wait in this part: the four commands above are given without letting any of them
    // finish.
    ASSERT_TRUE(settle(device));
    EXPECT_EQ(device.lengthMs(), 2000);
    EXPECT_EQ(device.mode(), MediaMode::Playing);

    // Stop while a file opens: nothing plays, not even for a moment.
    device.open(first);
    device.play();
    device.stop();
    ASSERT_TRUE(settle(device));
    EXPECT_EQ(device.mode(), MediaMode::Stopped);
    // A position of 0 shows that the play given before the stop never got going.
    EXPECT_EQ(device.positionMs(), 0);
    EXPECT_EQ(device.lengthMs(), 1000);

    // Play, Pause and Stop clicked quickly end in the last click's state.
    const struct {
        // Pointers to members, so a row can list its clicks in order. In the second row the second
        // pause resumes, which gives Playing; in the last row the first and the last pause come
        // while stopped and do nothing.
        std::vector<void (GstMediaDevice::*)()> clicks;
        MediaMode last;
    } runs[] = {
        {{&GstMediaDevice::play, &GstMediaDevice::pause}, MediaMode::Paused},
        {{&GstMediaDevice::play, &GstMediaDevice::pause, &GstMediaDevice::pause}, MediaMode::Playing},
        {{&GstMediaDevice::play, &GstMediaDevice::stop, &GstMediaDevice::play}, MediaMode::Playing},
        {{&GstMediaDevice::play, &GstMediaDevice::pause, &GstMediaDevice::stop}, MediaMode::Stopped},
        {{&GstMediaDevice::pause, &GstMediaDevice::play, &GstMediaDevice::stop, &GstMediaDevice::pause}, MediaMode::Stopped},
    };
    for (const auto &run : runs) {
        // Opening again puts the device back to stopped at the start, whatever state the row
        // before left it in.
        openSettled(device, first);
        for (const auto click : run.clicks)
            (device.*click)();
        // Checked twice: here for the state that was asked for, and after settling to show that no
        // earlier click is carried out late and overrides the last one.
        EXPECT_EQ(device.mode(), run.last) << "as soon as asked";
        ASSERT_TRUE(settle(device));
        EXPECT_EQ(device.mode(), run.last) << "once carried out";
    }
    // An open or a play overtaken by a later command is not a failure and must not be reported as
    // one.
    EXPECT_EQ(failures, 0);
}

TEST_F(DeviceTest, DestroyingWhilePlayingClosesTheFile)
{
    const QString file = path(QStringLiteral("tone.wav"));
    // An AVI under a .wav name; the device opens it by what it holds.
    writeAvi(file, 1000);
    // On the heap, so that it can be destroyed in the middle of the test.
    auto playing = std::make_unique<GstMediaDevice>(kRealTimeSinks);
    openSettled(*playing, file);
    playing->play();
    pumpFor(100);
    // No stop or close comes first: the destructor alone has to end the playback.
    playing.reset();
    openSettled(device, file);
    EXPECT_EQ(device.lengthMs(), 1000);
}

// A child process whose data folders hold no soundfont.
TEST(MidiWithoutSoundFont, SaysWhichPackageToInstall)
{
    // The test runs in two processes. The parent starts this same program with the variable set to
    // the MIDI file's path, and the child takes this branch. A separate process is needed so that
    // the changed data folders are in place from its start.
    if (qEnvironmentVariableIsSet("DEVICE_TEST_MIDI_CHILD")) {
        GstMediaDevice device(kRealTimeSinks);
        const QString file = qEnvironmentVariable("DEVICE_TEST_MIDI_CHILD");
        const QString error = openFailure(device, file);
        // Goes to stderr for the parent to read.
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        EXPECT_TRUE(error.contains(QStringLiteral("No General MIDI soundfont"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("timgm6mb-soundfont"))) << error.toStdString();
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tune.mid"));
    writeMidi(file, {{60, 300}});
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEVICE_TEST_MIDI_CHILD"), file);
    // This folder is never created, so the search through the data folders finds nothing.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), dir.filePath(QStringLiteral("none")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("none")));
    // The child runs this one test, whichever shard of the file runs here.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(environment);
    // The filter must be kept in step with the name of this test, or the child runs nothing.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MidiWithoutSoundFont.SaysWhichPackageToInstall")});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    // An exit code of 0 could also come from a child that ran no test; the text shows that it got
    // as far as the message.
    EXPECT_TRUE(child.readAllStandardError().contains("timgm6mb-soundfont"));
}

// A child process whose data folders name a damaged file as the system's
// soundfont (its SF3 alternative), and the packaged font as the SF2 one:
// MIDI plays with the next font that loads.
TEST(MidiWithDamagedSoundFont, PlaysWithTheNextFont)
{
    // The child's branch, as in the test above. Both tests use the same variable, and the filter
    // keeps the child to the right one.
    if (qEnvironmentVariableIsSet("DEVICE_TEST_MIDI_CHILD")) {
        GstMediaDevice device(kRealTimeSinks);
        const QString error = openFailure(device, qEnvironmentVariable("DEVICE_TEST_MIDI_CHILD"));
        // openFailure gives an empty text when the file opens.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_GT(device.lengthMs(), 0);
        return;
    }
    const QString packaged = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
    ASSERT_TRUE(QFile::exists(packaged)) << "install timgm6mb-soundfont";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tune.mid"));
    writeMidi(file, {{60, 300}});
    const QDir data(dir.filePath(QStringLiteral("data")));
    ASSERT_TRUE(data.mkpath(QStringLiteral("sounds/sf3")) && data.mkpath(QStringLiteral("sounds/sf2")));
    QFile damaged(data.filePath(QStringLiteral("sounds/sf3/default-GM.sf3")));
    // It begins with RIFF, as a real soundfont does, so a look at the first bytes would not tell
    // it apart and it has to fail on loading.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly) && damaged.write("RIFF, but no soundfont") > 0);
    // Closed now so that the bytes are on disk before the child looks for them.
    damaged.close();
    // The link is made at the second path and points to the packaged font, which spares a copy.
    ASSERT_TRUE(QFile::link(packaged, data.filePath(QStringLiteral("sounds/sf2/default-GM.sf2"))));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEVICE_TEST_MIDI_CHILD"), file);
    // Replaces the usual list of folders, so the child cannot come upon the system's own fonts by
    // that way and finds just the two set up here.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("none")));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MidiWithDamagedSoundFont.PlaysWithTheNextFont")});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

} // namespace

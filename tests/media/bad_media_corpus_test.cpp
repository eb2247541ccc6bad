// Hundreds of broken files made here from good WAV, MIDI and AVI files, each
// opened and played through one real device that is reused, as the player
// reuses it, and again as the next file of a run after a good WAV: every
// file plays or fails with a message, none crashes, hangs or leaves a thread
// spinning, and the device still plays good files afterwards. The corpus is
// walked in slices, every slice through devices of its own, so the slices
// can run side by side (one CTest case each).

#include "AviWriter.h"
#include "GstMediaDevice.h"
#include "MidiRendering.h"
#include "PlayerError.h"
#include "PumpUntil.h"
#include "QtPrinters.h"
#include "Settle.h"
#include "TestMedia.h"
#include "WindowTicks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

using namespace testmedia;

namespace {

// Most files go through a sink that runs as fast as it can; a sample goes
// through one that runs in real time, as a sound card does.
const MediaSinks kFastSinks{QStringLiteral("fakesink sync=false"), QStringLiteral("fakesink sync=false")};
const MediaSinks kRealTimeSinks{QStringLiteral("fakesink sync=true"), QStringLiteral("fakesink sync=true")};
constexpr int kRealTimeEvery = 8;
// How long a file that plays is let play before the next; lengths are not
// waited for.
constexpr int kPlayMs = 300;
// Bounds that tell "at once" from "never": a file that fails, fails in
// seconds, well before the device's 10 s bound on opening; play returns at
// once; closing waits for no sink.
constexpr int kOpenBoundMs = 5000;
constexpr int kPlayCallBoundMs = 1000;
constexpr int kCloseBoundMs = 3000;
// A step stuck this long is a hang: the test names the file and aborts.
constexpr int kWatchdogMs = 30000;
constexpr int kGoodFileEvery = 10;
// Each slice takes every kSlices-th file of the corpus, so each sees every
// kind of fault.
#ifndef PLAYER_CORPUS_SLICES
#define PLAYER_CORPUS_SLICES 1
#endif
constexpr int kSlices = PLAYER_CORPUS_SLICES;

enum Kind { Wav, Midi, Avi, kKinds };
const char *const kKindNames[] = {"WAV", "MIDI", "AVI"};
const char *const kExtensions[] = {"wav", "mid", "avi"};

// Files on which the device misbehaved, kept out of the corpus and run by
// the tests at the end.
enum class Trouble {
    None,
    // An AVI whose header is broken: the demuxer's error was sometimes never
    // seen and open waited out its whole 10 s bound. Run on their own, 20 ms
    // apart, where the race showed most.
    StallsOpen,
    // GStreamer's MIDI parser spins, reads past its buffer or crashes on it;
    // the device mends the file first, or refuses it.
    HangsOrCrashes,
};

struct BadFile {
    QString fault; // the fault class and the row, e.g. "truncated at 44"
    Kind kind;     // what it was made from
    const char *extension;
    QByteArray bytes;
    Trouble trouble = Trouble::None;
};

// The file being worked on, for the crash handler and the watchdog.
char currentFile[512] = "(none)";
std::atomic<qint64> stepDeadlineMs{0};

void onFatalSignal(int signal)
{
    const char prefix[] = "\nbad media corpus: fatal signal while on ";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    n = ::write(STDERR_FILENO, currentFile, std::strlen(currentFile));
    n = ::write(STDERR_FILENO, "\n", 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Watchdog {
public:
    Watchdog()
        : thread([this] {
              while (!done.load()) {
                  const qint64 deadline = stepDeadlineMs.load();
                  if (deadline && nowMs() > deadline) {
                      std::fprintf(stderr, "\nbad media corpus: hung on %s\n", currentFile);
                      std::abort();
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          })
    {
    }
    ~Watchdog()
    {
        done.store(true);
        thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

void beginStep(const QString &what)
{
    std::snprintf(currentFile, sizeof currentFile, "%s", what.toUtf8().constData());
    stepDeadlineMs.store(nowMs() + kWatchdogMs);
}

void endStep() { stepDeadlineMs.store(0); }

// Field writers; sizes in RIFF are little-endian, in MIDI big-endian.
void setLe32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void setLe16(QByteArray &b, qsizetype at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void setBe32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * (3 - i))) & 0xFF);
}
void setBe16(QByteArray &b, qsizetype at, quint32 v)
{
    b[at] = char((v >> 8) & 0xFF);
    b[at + 1] = char(v & 0xFF);
}
quint32 le32(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// Where the nth chunk with this id starts (its id); the headers come before
// any sample data, so the first hits are the headers. Throws when missing, so
// a change to the writers shows here rather than as a silently easy corpus.
qsizetype chunkAt(const QByteArray &file, const char *id, int nth = 0)
{
    qsizetype at = -1;
    for (int i = 0; i <= nth; ++i) {
        at = file.indexOf(QByteArray(id, 4), at + 1);
        if (at < 0)
            throw std::runtime_error(std::string("no chunk ") + id + " in the good file");
    }
    return at;
}
qsizetype bodyOf(const QByteArray &file, const char *id, int nth = 0) { return chunkAt(file, id, nth) + 8; }
qsizetype lastChunkAt(const QByteArray &file, const char *id)
{
    const qsizetype at = file.lastIndexOf(QByteArray(id, 4));
    if (at < 0)
        throw std::runtime_error(std::string("no chunk ") + id + " in the good file");
    return at;
}

// Lies in header fields, one table for all three kinds.
struct Lie {
    Kind kind;
    const char *name;
    std::function<void(QByteArray &)> apply;
    Trouble trouble = Trouble::None;
};

std::vector<Lie> headerLies()
{
    using B = QByteArray;
    // The WAV's data chunk, and each AVI stream header (0 picture, 1 sound).
    auto data = [](const B &b) { return chunkAt(b, "data"); };
    auto strh = [](const B &b, int n) { return bodyOf(b, "strh", n); };
    auto strf = [](const B &b, int n) { return bodyOf(b, "strf", n); };
    auto idx1 = [](const B &b) { return lastChunkAt(b, "idx1"); };
    auto eachIndexEntry = [idx1](B &b, const std::function<void(qsizetype)> &f) {
        const qsizetype at = idx1(b);
        const quint32 size = le32(b, at + 4);
        for (qsizetype e = at + 8; e + 16 <= at + 8 + qsizetype(size) && e + 16 <= b.size(); e += 16)
            f(e);
    };
    // The track of writeMidi: tempo at 22, program at 29, first note at 32
    // (its status at 33).
    constexpr qsizetype kMidiTrackLength = 18;
    constexpr qsizetype kMidiEvents = 22;
    auto insertInTrack = [](B &b, qsizetype at, const char *hex) {
        b.insert(at, QByteArray::fromHex(hex));
        setBe32(b, kMidiTrackLength, quint32(b.size() - kMidiEvents));
    };
    auto rmid = [](B &b) {
        const B midi = b;
        b = "RIFF" + B(4, 0) + "RMIDdata" + B(4, 0) + midi;
        setLe32(b, 4, quint32(b.size() - 8));
        setLe32(b, 16, quint32(midi.size()));
    };
    constexpr qsizetype kRmidTrackLength = 20 + kMidiTrackLength;
    return {
        // WAV: the data chunk.
        {Wav, "data chunk longer than the file", [=](B &b) { setLe32(b, data(b) + 4, 0x7FFFFFF0); }},
        {Wav, "data chunk of 0xFFFFFFFF", [=](B &b) { setLe32(b, data(b) + 4, 0xFFFFFFFF); }},
        {Wav, "data chunk one byte past the end",
         [=](B &b) { setLe32(b, data(b) + 4, quint32(b.size() - data(b) - 8 + 1)); }},
        {Wav, "data chunk of 0", [=](B &b) { setLe32(b, data(b) + 4, 0); }},
        {Wav, "data chunk of 1", [=](B &b) { setLe32(b, data(b) + 4, 1); }},
        {Wav, "data chunk renamed", [=](B &b) { b.replace(data(b), 4, "dada"); }},
        // WAV: the RIFF and fmt headers.
        {Wav, "RIFF size 0", [](B &b) { setLe32(b, 4, 0); }},
        {Wav, "RIFF size 4", [](B &b) { setLe32(b, 4, 4); }},
        {Wav, "RIFF size 0xFFFFFFFF", [](B &b) { setLe32(b, 4, 0xFFFFFFFF); }},
        {Wav, "RIFF size half the file", [](B &b) { setLe32(b, 4, quint32(b.size() / 2)); }},
        {Wav, "RIFF form type not WAVE", [](B &b) { b.replace(8, 4, "AVI "); }},
        {Wav, "fmt size 0", [](B &b) { setLe32(b, chunkAt(b, "fmt ") + 4, 0); }},
        {Wav, "fmt size 2", [](B &b) { setLe32(b, chunkAt(b, "fmt ") + 4, 2); }},
        {Wav, "fmt size past the end", [](B &b) { setLe32(b, chunkAt(b, "fmt ") + 4, 0xFFFFFFF0); }},
        {Wav, "fmt size 40", [](B &b) { setLe32(b, chunkAt(b, "fmt ") + 4, 40); }},
        {Wav, "fmt renamed", [](B &b) { b.replace(chunkAt(b, "fmt "), 4, "fnt "); }},
        {Wav, "format tag 0", [](B &b) { setLe16(b, bodyOf(b, "fmt "), 0); }},
        {Wav, "format tag unknown", [](B &b) { setLe16(b, bodyOf(b, "fmt "), 0x1234); }},
        {Wav, "format tag IMA ADPCM over PCM", [](B &b) { setLe16(b, bodyOf(b, "fmt "), 0x0011); }},
        {Wav, "format tag extensible, no extension", [](B &b) { setLe16(b, bodyOf(b, "fmt "), 0xFFFE); }},
        {Wav, "0 channels", [](B &b) { setLe16(b, bodyOf(b, "fmt ") + 2, 0); }},
        {Wav, "255 channels", [](B &b) { setLe16(b, bodyOf(b, "fmt ") + 2, 255); }},
        {Wav, "65535 channels", [](B &b) { setLe16(b, bodyOf(b, "fmt ") + 2, 0xFFFF); }},
        {Wav, "rate 0", [](B &b) { setLe32(b, bodyOf(b, "fmt ") + 4, 0); }},
        {Wav, "rate 1", [](B &b) { setLe32(b, bodyOf(b, "fmt ") + 4, 1); }},
        {Wav, "rate 0xFFFFFFFF", [](B &b) { setLe32(b, bodyOf(b, "fmt ") + 4, 0xFFFFFFFF); }},
        {Wav, "byte rate 0", [](B &b) { setLe32(b, bodyOf(b, "fmt ") + 8, 0); }},
        {Wav, "byte rate 1", [](B &b) { setLe32(b, bodyOf(b, "fmt ") + 8, 1); }},
        {Wav, "block align 0", [](B &b) { setLe16(b, bodyOf(b, "fmt ") + 12, 0); }},
        {Wav, "block align 3", [](B &b) { setLe16(b, bodyOf(b, "fmt ") + 12, 3); }},
        {Wav, "0 bits a sample", [](B &b) { setLe16(b, bodyOf(b, "fmt ") + 14, 0); }},
        {Wav, "7 bits a sample", [](B &b) { setLe16(b, bodyOf(b, "fmt ") + 14, 7); }},
        {Wav, "64 bits a sample", [](B &b) { setLe16(b, bodyOf(b, "fmt ") + 14, 64); }},
        {Wav, "LIST after data past the end", [](B &b) { setLe32(b, lastChunkAt(b, "LIST") + 4, 0x7FFFFFF0); }},
        {Wav, "cut after the header of the chunk after data", [](B &b) { b.truncate(lastChunkAt(b, "LIST") + 8); }},
        // MIDI: the header and the track.
        {Midi, "track length past the end", [](B &b) { setBe32(b, kMidiTrackLength, quint32(b.size())); }},
        {Midi, "track length 0xFFFFFFFF", [](B &b) { setBe32(b, kMidiTrackLength, 0xFFFFFFFF); }, Trouble::HangsOrCrashes},
        {Midi, "track length 0", [](B &b) { setBe32(b, kMidiTrackLength, 0); }},
        {Midi, "track length half", [](B &b) { setBe32(b, kMidiTrackLength, quint32(b.size() - 22) / 2); }},
        {Midi, "65535 tracks", [](B &b) { setBe16(b, 10, 0xFFFF); }},
        {Midi, "0 tracks", [](B &b) { setBe16(b, 10, 0); }},
        {Midi, "2 tracks, 1 there", [](B &b) { setBe16(b, 10, 2); }},
        {Midi, "MThd length 0xFFFFFFFF", [](B &b) { setBe32(b, 4, 0xFFFFFFFF); }},
        {Midi, "MThd length 0", [](B &b) { setBe32(b, 4, 0); }},
        {Midi, "MThd length 100", [](B &b) { setBe32(b, 4, 100); }},
        {Midi, "format 2", [](B &b) { setBe16(b, 8, 2); }},
        {Midi, "format 0x7FFF", [](B &b) { setBe16(b, 8, 0x7FFF); }},
        {Midi, "division 0", [](B &b) { setBe16(b, 12, 0); }},
        {Midi, "division SMPTE 25 fps", [](B &b) { setBe16(b, 12, 0xE728); }},
        {Midi, "division SMPTE 0 ticks", [](B &b) { setBe16(b, 12, 0xE700); }},
        {Midi, "tempo 0", [](B &b) { b.replace(kMidiEvents + 4, 3, QByteArray::fromHex("000000")); }},
        {Midi, "tempo 0xFFFFFF", [](B &b) { b.replace(kMidiEvents + 4, 3, QByteArray::fromHex("ffffff")); }},
        {Midi, "tempo event length past the end", [](B &b) { b[kMidiEvents + 3] = char(0x7F); }},
        {Midi, "delta time of the largest size",
         [](B &b) { b.replace(kMidiEvents + 7, 1, QByteArray::fromHex("ffffff7f")); }},
        {Midi, "delta time never ending", [](B &b) { b.replace(kMidiEvents + 7, 1, QByteArray(16, char(0xFF))); }},
        {Midi, "running status first", [](B &b) { b[kMidiEvents + 8] = char(0x40); }},
        {Midi, "sysex past the end", [](B &b) { b.replace(kMidiEvents + 8, 2, QByteArray::fromHex("f07f")); }},
        {Midi, "MTrk renamed", [](B &b) { b.replace(14, 4, "MTrx"); }},
        {Midi, "MTC quarter frame in the track", [=](B &b) { insertInTrack(b, 33, "f12000"); }, Trouble::HangsOrCrashes},
        {Midi, "undefined system byte in the track", [=](B &b) { insertInTrack(b, 33, "f400"); }, Trouble::HangsOrCrashes},
        {Midi, "timing clock in the track", [=](B &b) { insertInTrack(b, 33, "f800"); }, Trouble::HangsOrCrashes},
        {Midi, "active sensing in the track", [=](B &b) { insertInTrack(b, 33, "fe00"); }, Trouble::HangsOrCrashes},
        {Midi, "RMID, track length 0xFFFFFFFF",
         [=](B &b) {
             rmid(b);
             setBe32(b, kRmidTrackLength, 0xFFFFFFFF);
         },
         Trouble::HangsOrCrashes},
        {Midi, "ID3 tag, track length 0xFFFFFFFF",
         [](B &b) {
             setBe32(b, kMidiTrackLength, 0xFFFFFFFF);
             b.prepend("ID3" + QByteArray::fromHex("03000000000004") + "abcd");
         },
         Trouble::HangsOrCrashes},
        {Midi, "cut inside the first note-on", [](B &b) { b.truncate(35); }, Trouble::HangsOrCrashes},
        {Midi, "tempo 4294967 us, division 1, longest delta",
         [](B &b) {
             setBe16(b, 12, 1);
             b.replace(kMidiEvents + 4, 3, QByteArray::fromHex("418937"));
             b.replace(kMidiEvents + 10, 1, QByteArray::fromHex("ffffff7f"));
             setBe32(b, kMidiTrackLength, quint32(b.size() - kMidiEvents));
         },
         Trouble::HangsOrCrashes},
        // AVI: the main header, the stream headers and formats, the index.
        {Avi, "avih frame count 0", [](B &b) { setLe32(b, bodyOf(b, "avih") + 16, 0); }},
        {Avi, "avih frame count 0xFFFFFFFF", [](B &b) { setLe32(b, bodyOf(b, "avih") + 16, 0xFFFFFFFF); }},
        {Avi, "avih frame count 1", [](B &b) { setLe32(b, bodyOf(b, "avih") + 16, 1); }},
        {Avi, "avih 0 streams", [](B &b) { setLe32(b, bodyOf(b, "avih") + 24, 0); }, Trouble::StallsOpen},
        {Avi, "avih 200 streams", [](B &b) { setLe32(b, bodyOf(b, "avih") + 24, 200); }, Trouble::StallsOpen},
        {Avi, "avih 0 us a frame", [](B &b) { setLe32(b, bodyOf(b, "avih"), 0); }},
        {Avi, "avih huge picture", [](B &b) {
             setLe32(b, bodyOf(b, "avih") + 32, 0x7FFFFFFF);
             setLe32(b, bodyOf(b, "avih") + 36, 0x7FFFFFFF);
         }},
        {Avi, "avih size past the end", [](B &b) { setLe32(b, chunkAt(b, "avih") + 4, 0x7FFFFFF0); }, Trouble::StallsOpen},
        {Avi, "stream 0 scale 0", [=](B &b) { setLe32(b, strh(b, 0) + 20, 0); }, Trouble::StallsOpen},
        {Avi, "stream 0 rate 0", [=](B &b) { setLe32(b, strh(b, 0) + 24, 0); }, Trouble::StallsOpen},
        {Avi, "stream 0 start far on", [=](B &b) { setLe32(b, strh(b, 0) + 28, 0xFFFFFFF0); }},
        {Avi, "stream 0 length 0xFFFFFFFF", [=](B &b) { setLe32(b, strh(b, 0) + 32, 0xFFFFFFFF); }},
        {Avi, "stream 1 scale 0", [=](B &b) { setLe32(b, strh(b, 1) + 20, 0); }, Trouble::StallsOpen},
        {Avi, "stream 1 rate 0", [=](B &b) { setLe32(b, strh(b, 1) + 24, 0); }, Trouble::StallsOpen},
        {Avi, "stream 1 sample size 0", [=](B &b) { setLe32(b, strh(b, 1) + 44, 0); }},
        {Avi, "stream 1 length 0xFFFFFFFF", [=](B &b) { setLe32(b, strh(b, 1) + 32, 0xFFFFFFFF); }},
        {Avi, "stream 0 of type txts", [=](B &b) { b.replace(strh(b, 0), 4, "txts"); }, Trouble::StallsOpen},
        {Avi, "strh size past the end", [](B &b) { setLe32(b, chunkAt(b, "strh") + 4, 0x7FFFFFF0); }, Trouble::StallsOpen},
        {Avi, "picture format 0 by 0", [=](B &b) {
             for (int i : {0, 1}) {
                 if (b.mid(strh(b, i), 4) == "vids") {
                     setLe32(b, strf(b, i) + 4, 0);
                     setLe32(b, strf(b, i) + 8, 0);
                 }
             }
         }, Trouble::StallsOpen},
        {Avi, "picture format huge", [=](B &b) {
             for (int i : {0, 1}) {
                 if (b.mid(strh(b, i), 4) == "vids") {
                     setLe32(b, strf(b, i) + 4, 0x7FFFFFFF);
                     setLe32(b, strf(b, i) + 8, 0x80000000);
                 }
             }
         }, Trouble::StallsOpen},
        {Avi, "sound format 0 channels", [=](B &b) {
             for (int i : {0, 1})
                 if (b.mid(strh(b, i), 4) == "auds")
                     setLe16(b, strf(b, i) + 2, 0);
         }, Trouble::StallsOpen},
        {Avi, "sound format rate 0", [=](B &b) {
             for (int i : {0, 1})
                 if (b.mid(strh(b, i), 4) == "auds")
                     setLe32(b, strf(b, i) + 4, 0);
         }, Trouble::StallsOpen},
        {Avi, "sound format block align 0", [=](B &b) {
             for (int i : {0, 1})
                 if (b.mid(strh(b, i), 4) == "auds")
                     setLe16(b, strf(b, i) + 12, 0);
         }, Trouble::StallsOpen},
        {Avi, "sound format 0 bits", [=](B &b) {
             for (int i : {0, 1})
                 if (b.mid(strh(b, i), 4) == "auds")
                     setLe16(b, strf(b, i) + 14, 0);
         }, Trouble::StallsOpen},
        {Avi, "index entries outside the file",
         [=](B &b) { eachIndexEntry(b, [&](qsizetype e) { setLe32(b, e + 8, 0x7FFFFF00); }); }},
        {Avi, "first index entry outside the file",
         [=](B &b) { setLe32(b, idx1(b) + 8 + 8, quint32(b.size()) + 4096); }},
        {Avi, "index entry sizes past the end",
         [=](B &b) { eachIndexEntry(b, [&](qsizetype e) { setLe32(b, e + 12, 0x7FFFFFF0); }); }},
        {Avi, "index entries of unknown streams",
         [=](B &b) { eachIndexEntry(b, [&](qsizetype e) { b.replace(e, 4, "99zz"); }); }},
        {Avi, "index size past the end", [=](B &b) { setLe32(b, idx1(b) + 4, 0x7FFFFFF0); }},
        {Avi, "index size not whole entries", [=](B &b) { setLe32(b, idx1(b) + 4, 23); }},
        {Avi, "movi list past the end", [](B &b) { setLe32(b, chunkAt(b, "movi") - 4, 0x7FFFFFF0); }},
        {Avi, "movi list size 0", [](B &b) { setLe32(b, chunkAt(b, "movi") - 4, 0); }},
        {Avi, "hdrl list past the end", [](B &b) { setLe32(b, chunkAt(b, "hdrl") - 4, 0xFFFFFFFF); }, Trouble::StallsOpen},
        {Avi, "hdrl list size 4", [](B &b) { setLe32(b, chunkAt(b, "hdrl") - 4, 4); }, Trouble::StallsOpen},
        {Avi, "RIFF size 0", [](B &b) { setLe32(b, 4, 0); }},
        {Avi, "RIFF size 0xFFFFFFFF", [](B &b) { setLe32(b, 4, 0xFFFFFFFF); }},
    };
}

// The truncation points: every boundary of a small header, then a spread
// over the rest of the file.
std::set<qsizetype> truncationPoints(qsizetype size, int step)
{
    std::set<qsizetype> at;
    for (qsizetype n = 1; n < std::min<qsizetype>(size, 64); n += step)
        at.insert(n);
    for (qsizetype n : {100, 128, 256, 512, 1024, 1500, 2048})
        if (n < size)
            at.insert(n);
    for (int k = 1; k < 12; ++k)
        at.insert(size * k / 12);
    at.insert(size - 1);
    return at;
}

std::vector<BadFile> makeCorpus(const QByteArray (&good)[kKinds])
{
    std::vector<BadFile> corpus;
    auto add = [&](const QString &fault, Kind kind, const QByteArray &bytes, const char *extension = nullptr,
                   Trouble trouble = Trouble::None) {
        corpus.push_back({fault, kind, extension ? extension : kExtensions[kind], bytes, trouble});
    };
    // Where the AVI's header ends and its data begins.
    const qsizetype aviData = chunkAt(good[Avi], "movi") + 4;

    // Truncations: the small MIDI file at every other byte.
    for (int k = 0; k < kKinds; ++k) {
        const Kind kind = Kind(k);
        for (qsizetype n : truncationPoints(good[k].size(), kind == Midi ? 1 : 4))
            add(QStringLiteral("truncated at %1 of %2").arg(n).arg(good[k].size()), kind, good[k].left(n), nullptr,
                kind == Avi && n < aviData ? Trouble::StallsOpen : Trouble::None);
    }

    // Byte flips with fixed seeds: a few to many, in the headers or anywhere.
    struct Flips {
        int count;
        bool inHeader;
    };
    const Flips flipRows[] = {{1, true}, {2, true}, {4, true}, {8, true}, {16, true}, {1, false},
                              {4, false}, {16, false}, {64, false}, {256, false}};
    for (int k = 0; k < kKinds; ++k) {
        for (const Flips &row : flipRows) {
            for (unsigned seed : {1u, 2u}) {
                std::mt19937 random(seed * 1000 + unsigned(row.count) * 10 + unsigned(k) + (row.inHeader ? 5 : 0));
                QByteArray bytes = good[k];
                const qsizetype span = row.inHeader ? std::min<qsizetype>(bytes.size(), 256) : bytes.size();
                for (int i = 0; i < row.count; ++i) {
                    const qsizetype at = qsizetype(random() % quint32(span));
                    bytes[at] = char(quint8(bytes[at]) ^ quint8(1 + random() % 255));
                }
                add(QStringLiteral("%1 byte flips %2, seed %3")
                        .arg(row.count)
                        .arg(row.inHeader ? QStringLiteral("in the header") : QStringLiteral("anywhere"))
                        .arg(seed),
                    Kind(k), bytes, nullptr, k == Avi && row.inHeader ? Trouble::StallsOpen : Trouble::None);
            }
        }
    }

    for (const Lie &lie : headerLies()) {
        QByteArray bytes = good[lie.kind];
        lie.apply(bytes);
        EXPECT_NE(bytes, good[lie.kind]) << lie.name << ": the lie changes nothing";
        add(QString::fromLatin1(lie.name), lie.kind, bytes, nullptr, lie.trouble);
    }

    for (int k = 0; k < kKinds; ++k)
        add(QStringLiteral("zero-length"), Kind(k), QByteArray());

    // One kind named as another.
    for (int content = 0; content < kKinds; ++content)
        for (int name = 0; name < kKinds; ++name)
            if (content != name)
                add(QStringLiteral("%1 named .%2").arg(kKindNames[content], kExtensions[name]), Kind(content),
                    good[content], kExtensions[name]);
    return corpus;
}

enum Outcome { PlayedToEnd, PlayedStopped, FailedOnOpen, FailedPlaying, kOutcomes };
const char *const kOutcomeNames[] = {"played to end", "played, stopped", "failed on open", "failed playing"};

struct Result {
    Outcome outcome;
    QString message;
};

qint64 timed(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.elapsed();
}

// Opens, plays for a bounded time and closes, as a person clicking through
// a folder would; every step within its bound.
Result openAndPlay(GstMediaDevice &device, const QString &file, const QString &label)
{
    Result result{PlayedToEnd, {}};
    beginStep(label);
    // The window's ticks tell the device that nothing follows.
    QTimer ticker;
    const QString nothing;
    tickLikeTheWindow(ticker, device, nothing);
    QString failure;
    const qint64 opening = timed([&] { failure = openFailure(device, file, kOpenBoundMs); });
    EXPECT_LT(opening, kOpenBoundMs) << label.toStdString() << ": open";
    if (!failure.isEmpty()) {
        endStep();
        EXPECT_FALSE(device.isOpen()) << label.toStdString();
        EXPECT_EQ(device.mode(), MediaMode::NotReady) << label.toStdString();
        return {FailedOnOpen, failure};
    }
    try {
        EXPECT_GE(device.lengthMs(), 0);
        const qint64 starting = timed([&] { device.play(); });
        EXPECT_LT(starting, kPlayCallBoundMs) << label.toStdString() << ": play";
        if (pumpUntil([&] { return device.hasEnded(); }, kPlayMs)) {
            if (auto error = device.takePlaybackError())
                result = {FailedPlaying, error->message};
            else
                EXPECT_EQ(device.positionMs(), device.lengthMs()) << label.toStdString();
        } else {
            result.outcome = PlayedStopped;
            EXPECT_GE(device.positionMs(), 0) << label.toStdString();
        }
    } catch (const PlayerError &e) {
        result = {FailedPlaying, e.message()};
    }
    const qint64 closing = timed([&] { device.close(); });
    endStep();
    EXPECT_LT(closing, kCloseBoundMs) << label.toStdString() << ": close";
    EXPECT_FALSE(device.isOpen()) << label.toStdString();
    return result;
}

// Plays a good WAV with the file prepared to follow it, as the window's run
// does: the file joins the WAV without a gap and its open keeps it running,
// or it is opened the ordinary way once the WAV has ended; then it plays as
// in openAndPlay.
Result followGoodWav(GstMediaDevice &device, const QString &goodWav, const QString &file, const QString &label)
{
    const QString step = label + QStringLiteral(" after a good WAV");
    beginStep(step);
    QTimer ticker;
    int ends = 0;
    device.setEndListener([&] { ++ends; });
    tickLikeTheWindow(ticker, device, file);
    try {
        device.open(goodWav);
        device.play();
        EXPECT_TRUE(pumpUntil([&] { return ends > 0; }, kOpenBoundMs)) << step.toStdString() << ": the WAV ends";
        EXPECT_EQ(device.takePlaybackError(), std::nullopt) << step.toStdString();
    } catch (const PlayerError &e) {
        ADD_FAILURE() << step.toStdString() << ": " << e.what();
    }
    ticker.stop();
    device.setEndListener({});
    device.prepareNext({});
    endStep();
    return openAndPlay(device, file, step);
}

// The device plays a good file to its end after whatever came before.
void expectPlaysGoodFile(GstMediaDevice &device, const QString &file, int lengthMs, const QString &after)
{
    beginStep(QStringLiteral("good file %1 after %2").arg(file, after));
    QTimer ticker;
    const QString nothing;
    tickLikeTheWindow(ticker, device, nothing);
    try {
        openSettled(device, file);
        EXPECT_NEAR(device.lengthMs(), lengthMs, 50) << "after " << after.toStdString();
        device.play();
        EXPECT_TRUE(pumpUntil([&] { return device.hasEnded(); }, lengthMs + 5000))
            << "a good file ends after " << after.toStdString();
        EXPECT_EQ(device.takePlaybackError(), std::nullopt) << "after " << after.toStdString();
        device.close();
    } catch (const PlayerError &e) {
        ADD_FAILURE() << "a good file fails after " << after.toStdString() << ": " << e.what();
    }
    endStep();
}

// The good files: a WAV with a chunk after its data, a short tune, a clip.
struct GoodFiles {
    GoodFiles()
    {
        writeWav(path[Wav], WavLayout{.encoding = WavEncoding::Pcm16,
                                    .rate = 22050,
                                    .channels = 1,
                                    .tones = {Tone{440, 200}, Tone{880, 200}},
                                    .chunkAfterData = true});
        writeMidi(path[Midi], {{60, 100}, {64, 100}, {-1, 100}, {67, 100}});
        writeAvi(path[Avi], lengthMs[Avi]);
        for (int k = 0; k < kKinds; ++k) {
            QFile f(path[k]);
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read the good files");
            bytes[k] = f.readAll();
        }
    }
    std::vector<BadFile> corpus(Trouble trouble) const
    {
        std::vector<BadFile> all = makeCorpus(bytes);
        std::erase_if(all, [&](const BadFile &f) { return f.trouble != trouble; });
        return all;
    }
    QString badPath(size_t i, const BadFile &bad) const
    {
        return dir.filePath(QStringLiteral("bad%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(bad.extension));
    }
    static QString label(const QString &file, const BadFile &bad)
    {
        return QStringLiteral("%1 (%2 %3, %4 bytes)")
            .arg(file, QString::fromLatin1(kKindNames[bad.kind]), bad.fault)
            .arg(bad.bytes.size());
    }

    QTemporaryDir dir;
    const QString path[kKinds] = {dir.filePath(QStringLiteral("good.wav")), dir.filePath(QStringLiteral("good.mid")),
                                  dir.filePath(QStringLiteral("good.avi"))};
    // The tune's length takes in the ring-out after its last note.
    const int lengthMs[kKinds] = {400, 400 + int(kMidiTailMax / GST_MSECOND), 500};
    QByteArray bytes[kKinds];
};

class BadMediaCorpusSlice : public ::testing::TestWithParam<int> {};

TEST_P(BadMediaCorpusSlice, EachPlaysOrFailsWithAMessageAndTheDeviceGoesOn)
{
    const int slice = GetParam();
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, onFatalSignal);
    Watchdog watchdog;
    const GoodFiles goods;
    const QString (&goodPath)[kKinds] = goods.path;
    const int (&goodLengthMs)[kKinds] = goods.lengthMs;
    const std::vector<BadFile> corpus = goods.corpus(Trouble::None);
    ASSERT_GE(corpus.size(), 200u);

    GstMediaDevice device(kFastSinks);
    GstMediaDevice realTime(kRealTimeSinks);
    // Each file again as the next file of a run, after a good WAV.
    GstMediaDevice follower(kFastSinks);
    for (int k = 0; k < kKinds; ++k)
        expectPlaysGoodFile(device, goodPath[k], goodLengthMs[k], QStringLiteral("nothing"));

    int counts[kKinds][kOutcomes] = {};
    int nextCounts[kKinds][kOutcomes] = {};
    int realTimeCounts[kOutcomes] = {};
    QMap<QString, int> messages;
    std::multiset<std::pair<qint64, QString>> slowest;
    QElapsedTimer total;
    total.start();
    size_t walked = 0;
    for (size_t i = size_t(slice); i < corpus.size(); i += kSlices, ++walked) {
        const BadFile &bad = corpus[i];
        const QString file = goods.badPath(i, bad);
        writeBytes(file, bad.bytes);
        const QString label = GoodFiles::label(file, bad);

        QElapsedTimer took;
        took.start();
        const Result result = openAndPlay(device, file, label);
        slowest.insert({took.elapsed(), label});
        if (slowest.size() > 5)
            slowest.erase(slowest.begin());
        ++counts[bad.kind][result.outcome];
        const Result next = followGoodWav(follower, goodPath[Wav], file, label);
        ++nextCounts[bad.kind][next.outcome];
        // One gate for both ways: what is refused alone is never played as
        // the next file.
        if (result.outcome == FailedOnOpen) {
            EXPECT_TRUE(next.outcome == FailedOnOpen || next.outcome == FailedPlaying)
                << label.toStdString() << " played as the next file";
        }
        if (next.outcome == FailedOnOpen || next.outcome == FailedPlaying) {
            EXPECT_TRUE(next.message.startsWith(file + QStringLiteral(": ")))
                << label.toStdString() << " as the next file: " << next.message.toStdString();
        }
        if (result.outcome == FailedOnOpen || result.outcome == FailedPlaying) {
            EXPECT_FALSE(result.message.trimmed().isEmpty()) << label.toStdString();
            EXPECT_TRUE(result.message.startsWith(file + QStringLiteral(": ")))
                << label.toStdString() << ": " << result.message.toStdString();
            QString text = result.message;
            messages[text.remove(file + QStringLiteral(": "))]++;
        }
        if (i % kRealTimeEvery == 0)
            ++realTimeCounts[openAndPlay(realTime, file, label + QStringLiteral(" in real time")).outcome];
        if (walked % kGoodFileEvery == kGoodFileEvery - 1)
            expectPlaysGoodFile(device, goodPath[walked / kGoodFileEvery % kKinds],
                                goodLengthMs[walked / kGoodFileEvery % kKinds], label);
        QFile::remove(file);
    }
    for (int k = 0; k < kKinds; ++k) {
        expectPlaysGoodFile(follower, goodPath[k], goodLengthMs[k], QStringLiteral("the corpus as next files"));
        expectPlaysGoodFile(device, goodPath[k], goodLengthMs[k], QStringLiteral("the whole corpus"));
        expectPlaysGoodFile(realTime, goodPath[k], goodLengthMs[k], QStringLiteral("the sample in real time"));
    }

    // Idle after it all: no thread left spinning (a second of an idle
    // process costs next to nothing; one spinning thread costs the second).
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer idle;
    idle.start();
    pumpUntil([] { return false; }, 1000);
    const double idleCpu = processCpuSeconds() - cpuBefore;
    EXPECT_LT(idleCpu, 0.5 * idle.elapsed() / 1000.0) << "a thread spins after the corpus";

    int played = 0;
    int failed = 0;
    std::printf("Bad media corpus, slice %d of %d: %zu of %zu files in %.1f s through one device, crashed 0, "
                "hung 0\n",
                slice + 1, kSlices, walked, corpus.size(), total.elapsed() / 1000.0);
    std::printf("  %-6s %15s %15s %15s %15s\n", "made of", kOutcomeNames[0], kOutcomeNames[1], kOutcomeNames[2],
                kOutcomeNames[3]);
    for (int k = 0; k < kKinds; ++k) {
        std::printf("  %-6s %15d %15d %15d %15d\n", kKindNames[k], counts[k][0], counts[k][1], counts[k][2],
                    counts[k][3]);
        played += counts[k][PlayedToEnd] + counts[k][PlayedStopped];
        failed += counts[k][FailedOnOpen] + counts[k][FailedPlaying];
    }
    std::printf("  played %d, failed %d\n", played, failed);
    std::printf("  as the next file after a good WAV:\n");
    for (int k = 0; k < kKinds; ++k)
        std::printf("  %-6s %15d %15d %15d %15d\n", kKindNames[k], nextCounts[k][0], nextCounts[k][1],
                    nextCounts[k][2], nextCounts[k][3]);
    std::printf("  in real time, every %dth: %d, %d, %d, %d\n", kRealTimeEvery, realTimeCounts[0], realTimeCounts[1],
                realTimeCounts[2], realTimeCounts[3]);
    std::printf("  slowest:\n");
    for (const auto &[ms, label] : slowest)
        std::printf("  %6lld ms  %s\n", ms, label.toUtf8().constData());
    std::printf("  messages (file name left out):\n");
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        std::printf("  %4d  %s\n", it.value(), it.key().toUtf8().constData());
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Slices, BadMediaCorpusSlice, ::testing::Range(0, kSlices));

// decodebin drops the errors of an element it is still setting up, and
// avidemux can fail on a broken header inside that window; a stream of sound
// the sinks refuse fails after the demuxer has finished. Neither error reaches
// the bus, and open used to wait out its 10 s bound on about a third of these
// files when opened 20 ms apart. Each now fails at once.
TEST(BadMediaCorpus, AvisWithBrokenHeadersFailAtOnce)
{
    const GoodFiles goods;
    const std::vector<BadFile> files = goods.corpus(Trouble::StallsOpen);
    GstMediaDevice device(kFastSinks);
    int stalled = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const QString file = goods.badPath(i, files[i]);
        writeBytes(file, files[i].bytes);
        QElapsedTimer opening;
        opening.start();
        const QString failure = openFailure(device, file);
        if (failure.isEmpty()) {
            device.close();
            // Each file opens once the one before it has closed, as the next
            // click finds it.
            EXPECT_TRUE(settle(device));
        } else {
            EXPECT_TRUE(failure.startsWith(file + QStringLiteral(": ")))
                << GoodFiles::label(file, files[i]).toStdString() << ": " << failure.toStdString();
            EXPECT_FALSE(failure.contains(QStringLiteral("did not open within")))
                << GoodFiles::label(file, files[i]).toStdString() << ": " << failure.toStdString();
        }
        if (opening.elapsed() >= kPlayCallBoundMs) {
            ++stalled;
            ADD_FAILURE() << GoodFiles::label(file, files[i]).toStdString() << ": open took " << opening.elapsed()
                          << " ms";
        }
    }
    std::printf("%d of %zu broken AVI headers stalled open\n", stalled, files.size());
    expectPlaysGoodFile(device, goods.path[Avi], goods.lengthMs[Avi], QStringLiteral("the broken AVI headers"));
}

// GStreamer 1.22's midiparse (plugins-bad) spins for ever in its streaming
// thread on a system byte in a track, and reads out of bounds and crashes on
// a track length of 0xFFFFFFFF or an event cut off (gst-launch-1.0 filesrc !
// midiparse ! fakesink shows the same); a state change to NULL then never
// returns. The device mends each file before the parser sees it, or refuses
// it with its reason; alone or as the next file of a run, none hangs.
TEST(BadMediaCorpus, MidiFilesTheParserMishandlesPlayOrAreRefused)
{
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, onFatalSignal);
    Watchdog watchdog;
    const GoodFiles goods;
    const std::vector<BadFile> files = goods.corpus(Trouble::HangsOrCrashes);
    ASSERT_GE(files.size(), 8u);
    GstMediaDevice device(kFastSinks);
    for (size_t i = 0; i < files.size(); ++i) {
        const QString file = goods.badPath(i, files[i]);
        writeBytes(file, files[i].bytes);
        const QString label = GoodFiles::label(file, files[i]);
        for (const Result &result : {openAndPlay(device, file, label), followGoodWav(device, goods.path[Wav], file, label)}) {
            // Refused: too long to be a song, or cut before its first note.
            if (result.outcome == FailedOnOpen)
                EXPECT_TRUE(result.message ==
                                file + QStringLiteral(": The MIDI file is damaged: it would play for longer than a day") ||
                            result.message == file + QStringLiteral(": The MIDI file holds nothing to play"))
                    << label.toStdString() << ": " << result.message.toStdString();
            else
                EXPECT_NE(result.outcome, FailedPlaying) << label.toStdString() << ": " << result.message.toStdString();
        }
    }
    expectPlaysGoodFile(device, goods.path[Midi], goods.lengthMs[Midi], QStringLiteral("the MIDI parser's hang"));
}

} // namespace

/*
 * Decides whether a file may go to playbin, and under which URI and kind. vouchForPlaying first
 * has the path checked, then opens it and sorts it by its leading bytes into MIDI, WAV, AVI or
 * other. MIDI is read whole and may be swapped for a mended copy in memory, while a WAV's header
 * settles how it is fed and whether it may join the file playing. A refusal leaves as a
 * PlayerError that begins with the file's name, so a caller gets either a filled PlayableFile or
 * an exception.
 */
#include "FileGate.h"

#include "FileChecks.h"
#include "GstOwned.h"
#include "MidiReader.h"
#include "PlayerError.h"
#include "WavChunks.h"
#include "WavSampleSource.h"

#include <gst/gst.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// GStreamer's MIDI parser holds the whole song in memory too; no real MIDI
// file comes near this.
constexpr off_t kLargestMidiBytes = 64 * 1024 * 1024;

QString withName(const QString &name, const QString &message) { return name + QStringLiteral(": ") + message; }

[[noreturn]] void refuse(const QString &name, const QString &message) { throw PlayerError(withName(name, message)); }

[[noreturn]] void refuseWithErrno(const QString &name)
{
    refuse(name, QString::fromLocal8Bit(std::strerror(errno)));
}

class OpenFile {
public:
    // O_NONBLOCK keeps this open from waiting on a FIFO, should one have taken the path's place
    // since requireReadableFile looked.
    OpenFile(const QByteArray &path, const QString &name) : fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        if (fd < 0)
            refuseWithErrno(name);
    }
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    // Gives 0 when fstat fails, so the caller then reads nothing.
    off_t size() const
    {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? info.st_size : 0;
    }
    // Up to count bytes from offset; fewer at the end.
    std::string read(off_t offset, std::size_t count) const
    {
        std::string bytes(count, '\0');
        std::size_t got = 0;
        // pread may return fewer bytes than asked for, so it is repeated from where it stopped; an
        // error ends the loop just as the end of the file does.
        while (got < count) {
            const ssize_t n = ::pread(fd, bytes.data() + got, count - got, offset + off_t(got));
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        bytes.resize(got);
        return bytes;
    }

private:
    int fd;
};

QByteArray uriOf(const QByteArray &path, const QString &name)
{
    GError *error = nullptr;
    GstOwned<gchar> uri(gst_filename_to_uri(path.constData(), &error));
    // Owned before the refusal below can throw, so the error is freed on that way out too.
    GstOwned<GError> ownedError(error);
    if (!uri)
        refuse(name, QString::fromUtf8(error && error->message ? error->message : "Unknown error code"));
    return QByteArray(uri.get());
}

// The mended file lives in memory for as long as the pipeline may read it;
// playbin opens it by its name under /proc, as it would any file.
void holdInMemory(PlayableFile &file, const std::string &bytes, const QString &name)
{
    file.memoryFd = ::memfd_create("player-mended-midi", MFD_CLOEXEC);
    if (file.memoryFd < 0)
        refuseWithErrno(name);
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(file.memoryFd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            refuseWithErrno(name);
        written += std::size_t(n);
    }
    // Opening the name under /proc starts at the first byte, so the offset the writes left at the
    // end does no harm.
    file.uri = uriOf(QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(file.memoryFd), name);
}

void vouchForMidi(PlayableFile &file, const OpenFile &opened, const QString &name)
{
    // Checked before the read, which allocates the full size at once.
    if (opened.size() > kLargestMidiBytes)
        refuse(name, QStringLiteral("The MIDI file is too large to be one"));
    const MidiReading reading = readMidi(opened.read(0, std::size_t(opened.size())));
    switch (reading.verdict) {
    case MidiReading::Verdict::Refused:
        // refuse never returns, so this case can't run on into the next.
        refuse(name, QString::fromStdString(reading.fault));
    case MidiReading::Verdict::Mended:
        holdInMemory(file, reading.clean, name);
        return;
    case MidiReading::Verdict::Whole:
        return;
    }
}

} // namespace

PlayableFile::~PlayableFile()
{
    // Closing the descriptor ends the /proc name in uri, so the PlayableFile must outlive every
    // open of it.
    if (memoryFd >= 0)
        ::close(memoryFd);
}

std::shared_ptr<const PlayableFile> vouchForPlaying(const QByteArray &path, const QString &name)
{
    requireReadableFile(path, name);
    auto file = std::make_shared<PlayableFile>();
    file->path = path;
    file->uri = uriOf(path, name);
    const OpenFile opened(path, name);
    std::string head = opened.read(0, 12);
    // An ID3 tag may be long: what follows it decides (its size is seven
    // bits a byte, with a footer of ten bytes when flagged).
    if (head.size() >= 10 && head.compare(0, 3, "ID3") == 0) {
        std::size_t tag = 0;
        // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so 289 bytes are read: header, tag,
        // footer and 12 more. Four such bytes can claim nearly 256 MiB, hence the cap.
        for (int i = 6; i < 10; ++i)
            tag = tag << 7 | (std::uint8_t(head[std::size_t(i)]) & 0x7F);
        head = opened.read(0, std::min<std::size_t>(10 + tag + 10 + 12, kLargestMidiBytes));
    }
    if (looksLikeMidi(head)) {
        file->kind = PlayableFile::Kind::Midi;
        vouchForMidi(*file, opened, name);
    } else if (head.size() >= 12 && startsWav(reinterpret_cast<const unsigned char *>(head.data()))) {
        const WavFacts wav = readWavFacts(path);
        // Kind::Wav is what mayFollowWithoutGap lets through, so a WAV that may not join is marked
        // Other.
        file->kind = wav.mayJoin ? PlayableFile::Kind::Wav : PlayableFile::Kind::Other;
        file->pushWav = wav.needsPushedReading;
        file->lengthMs = wav.adpcmLengthMs;
        if (wav.largeSamples)
            file->uri = wavSamplesUri(file->uri);
    } else if (head.size() >= 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "AVI ") == 0) {
        file->kind = PlayableFile::Kind::Avi;
    }
    return file;
}

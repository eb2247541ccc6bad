#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// One gate every file passes before the pipeline is given it, whichever way
// it comes: opened, or handed over to follow the open file without a gap.
// A file the gate lets through is what GStreamer plays safely; a file that
// would fail fails here, at once, with the reason.
struct PlayableFile {
    enum class Kind { Wav, Midi, Avi, Other };

    PlayableFile() = default;
    PlayableFile(const PlayableFile &) = delete;
    PlayableFile &operator=(const PlayableFile &) = delete;
    ~PlayableFile();

    // The file as the file system names it.
    QByteArray path;
    // What playbin is given: the file's own URI, or that of the mended file
    // held in memory (a MIDI file cleaned by the MIDI reader).
    QByteArray uri;
    Kind kind = Kind::Other;
    // A WAV the parser must be pushed rather than let pull.
    bool pushWav = false;
    // An ADPCM WAV's true length, which GStreamer gets wrong.
    std::optional<std::int64_t> lengthMs;
    // The memory file behind uri, open as long as this lives.
    int memoryFd = -1;

    // Only a sound file in the one output format may follow another without
    // a gap; anything else takes the ordinary way.
    bool mayFollowWithoutGap() const { return kind == Kind::Wav || kind == Kind::Midi; }
};

// Reads the file at path (file-system bytes) and vouches for it, or raises
// PlayerError naming it as name.
std::shared_ptr<const PlayableFile> vouchForPlaying(const QByteArray &path, const QString &name);

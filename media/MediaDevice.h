#pragma once

#include <QString>

class VideoOutput;

#include <cstdint>
#include <functional>
#include <optional>

// The device's modes, with fixed values: Recording, Seeking and Open are
// never reported by the player's device, but keep their places.
enum class MediaMode : int {
    NotReady = 0,
    Stopped = 1,
    Playing = 2,
    Recording = 3,
    Seeking = 4,
    Paused = 5,
    Open = 6,
};

// An error that stopped playback part-way.
struct PlaybackError {
    QString message;
    // The sound output itself failed, not the file: every file would.
    bool soundOutput = false;
    // The file never opened: nothing of it played.
    bool duringOpen = false;
};

// The error every operation but open raises while no file is open.
inline constexpr const char *kNoDeviceOpen = "No MCI device open";

// The one resource all playback handlers share: it holds one file at a time.
// Every operation is called on the GUI thread. A device may carry a command
// out after it returns, and then reports what the command asked for until it
// has. Failures are raised as PlayerError, or reported later: a refused play
// as the file's end with its playback error, a failed open through the
// failure listener.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    // Closes the open file, if any, then opens path, ready at its start. A
    // failure is raised (a failure of the sound output as SoundOutputError),
    // or, by a device that opens after returning, given to the failure
    // listener; no file is open afterwards.
    virtual void open(const QString &path) = 0;
    // Closes the open file, if any. Never raises.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // At the end, rewinds first; then starts at the position; returns at once.
    virtual void play() = 0;
    // Playing: pauses. Paused: resumes. Any other mode: nothing.
    virtual void pause() = 0;
    // Stops, keeping the position.
    virtual void stop() = 0;
    // Moves the open file to positionMs, keeping the mode; at or past the
    // length, to the end, which ends a file that plays as its own end does.
    // Returns at once: the position reads the target until the move is
    // carried out. With no file open, or one that cannot move, nothing
    // happens (a device that logs says why). Never raises.
    virtual void seek(std::int32_t positionMs) = 0;

    // With no file open: neither Playing nor Paused.
    // Questions only: they change nothing.
    virtual MediaMode mode() const = 0;
    virtual std::int32_t positionMs() const = 0;
    virtual std::int32_t lengthMs() const = 0;

    // True once the open file has played to its end on its own, or stopped
    // part-way on an error of the media service. Open, play and stop clear it.
    virtual bool hasEnded() const = 0;
    // The error that stopped playback part-way, handed out once.
    virtual std::optional<PlaybackError> takePlaybackError() = 0;

    // Called on the GUI thread soon after the open file ends on its own.
    virtual void setEndListener(std::function<void()> listener) = 0;

    // Called on the GUI thread when a command failed after it returned: the
    // open of a file (no file is open then), or a sound output that does not
    // answer (every file would fail the same way). A device that raises each
    // failure from the command itself never calls it.
    virtual void setFailureListener(std::function<void(const PlaybackError &)> listener) { (void)listener; }

    // The file the unattended run would play after the open one (empty: none),
    // told again at every tick while the open file plays. Near the end the
    // device may start it straight after the open file's last sample; the
    // next open of that same path then keeps it running. Only a hint: what
    // plays next is still what open is asked for. A device never told
    // anything ends every file as it would without. Never raises.
    virtual void prepareNext(const QString &path) = 0;

    // Where a video's picture goes from now on: told once, before the first
    // open; the output outlives the device. A device that shows no pictures
    // ignores it.
    virtual void setVideoOutput(VideoOutput *) {}

    // True while the device still carries out a command it was given: until
    // then the mode is the one the command asks for, and the position and
    // length are what the device knew before it. A device that carries out
    // each command before it returns never settles.
    virtual bool settling() const { return false; }
};

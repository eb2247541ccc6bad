#pragma once

#include <QString>

#include <cstdint>

class PlayerHandlers;

// What the window shows of its playback, as the desktop's media controls
// read it: the device's mode as the window sees it, the open file, and which
// transport buttons can be clicked.
struct PlaybackView {
    enum class Status { Stopped, Playing, Paused };

    Status status = Status::Stopped;
    QString path;                // the open file; empty when none is open
    std::int64_t lengthUs = 0;   // 0 until the device knows the length
    bool playEnabled = false;
    bool pauseEnabled = false;
    bool nextEnabled = false;
    bool backEnabled = false;

    bool operator==(const PlaybackView &) const = default;

    bool playing() const { return status == Status::Playing; }
    // A file with a picture: the list's video type.
    bool video() const;
};

PlaybackView readPlaybackView(PlayerHandlers &player);

// Where the open file is, in microseconds; 0 with no file open.
std::int64_t readPositionUs(PlayerHandlers &player);

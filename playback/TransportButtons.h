#pragma once

struct PlayerControls;

// The buttons once a file plays: Pause and Stop on, Play off; Back and Next
// on, so the user can step through the list.
void showPlaying(const PlayerControls &controls);

// Which of the five buttons can be clicked.
struct TransportFlags {
    bool pause = false;
    bool play = false;
    bool stop = false;
    bool back = false;
    bool next = false;
};
TransportFlags readTransportFlags(const PlayerControls &controls);
void showTransportFlags(const PlayerControls &controls, const TransportFlags &flags);

// The buttons once playback has stopped, by Stop or at the end of the run:
// Play on (it replays the selected entry), Pause and Stop off.
void showStopped(const PlayerControls &controls);

#pragma once

struct PlayerControls;

// The buttons once a file plays: Pause and Stop on, Play off; Back and Next
// on, so the user can step through the list.
void showPlaying(const PlayerControls &controls);

// The buttons once playback has stopped, by Stop or at the end of the run:
// Play on (it replays the selected entry), Pause and Stop off.
void showStopped(const PlayerControls &controls);

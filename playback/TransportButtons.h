#pragma once

class TForm1;

// The buttons once a file plays: Pause and Stop on, Play off; Back and Next
// on, so the user can step through the list.
void showPlaying(TForm1 &form);

// The buttons once playback has stopped, by Stop or at the end of the run:
// Play on (it replays the selected entry), Pause and Stop off.
void showStopped(TForm1 &form);

#include "TransportButtons.h"

#include "PlayerControls.h"
#include "SpeedButton.h"

void showPlaying(const PlayerControls &controls)
{
    controls.pauseButton->setEnabled(true);
    controls.stopButton->setEnabled(true);
    controls.playButton->setEnabled(false);
    controls.backButton->setEnabled(true);
    controls.nextButton->setEnabled(true);
}

void showStopped(const PlayerControls &controls)
{
    controls.playButton->setEnabled(true);
    controls.stopButton->setEnabled(false);
    controls.pauseButton->setEnabled(false);
}

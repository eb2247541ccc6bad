/*
 * Switches the five transport buttons between their playing and stopped states. Opening a file
 * reads the flags before showPlaying changes them, so that showTransportFlags can put them back if
 * the open fails.
 */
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
    // Back and Next keep the state they had.
    controls.playButton->setEnabled(true);
    controls.stopButton->setEnabled(false);
    controls.pauseButton->setEnabled(false);
}

TransportFlags readTransportFlags(const PlayerControls &controls)
{
    // Filled by position, in the order of the struct's fields: all are bool, so a swapped pair
    // would still compile.
    return {controls.pauseButton->isEnabled(), controls.playButton->isEnabled(), controls.stopButton->isEnabled(),
            controls.backButton->isEnabled(), controls.nextButton->isEnabled()};
}

void showTransportFlags(const PlayerControls &controls, const TransportFlags &flags)
{
    controls.pauseButton->setEnabled(flags.pause);
    controls.playButton->setEnabled(flags.play);
    controls.stopButton->setEnabled(flags.stop);
    controls.backButton->setEnabled(flags.back);
    controls.nextButton->setEnabled(flags.next);
}

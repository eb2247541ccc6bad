#pragma once

#include "PlayerControls.h"

// The folder action: what the folder box's text asks of the list, applied
// once the box has lost the keyboard focus.
class FolderAction {
public:
    explicit FolderAction(const PlayerControls &controls) : c(controls) {}

    void apply();

private:
    PlayerControls c;
};

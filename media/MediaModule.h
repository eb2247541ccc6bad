#pragma once

#include "MediaDevice.h"

// The media module's one entry point: the player looks it up by this name.
inline constexpr const char *kMediaModuleEntry = "player_create_media_device";

// Makes the module's media device, ready for its first open; the caller owns
// it. Never raises: a device that cannot start says why at its first open.
extern "C" MediaDevice *player_create_media_device();

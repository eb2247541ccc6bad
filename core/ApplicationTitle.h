#pragma once

// Shown on the task bar and as the caption of every error box.
inline constexpr const char *kApplicationTitle = "Player";

// The desktop entry's and the icon's name.
inline constexpr const char *kApplicationId = "io.github.player.Player";

#pragma once

#include <cstdint>
#include <functional>

struct PlayerControls;

// The keys that click the transport buttons, as desktop players have them.
// A shortcut takes no focus, so it applies nothing (the folder box keeps its
// text and its focus), and a disabled button ignores it as it ignores a
// click. None takes a key the folder box, the filter box or the list needs.
//
// Everywhere in the window: Ctrl+P pauses what plays and plays otherwise
// (Pause or Play), Ctrl+. stops, Alt+Left goes back, Alt+Right goes on, and
// the keyboard's media keys do the same. In the list: Space pauses and plays,
// Return (the main keyboard's, not the keypad's Enter) plays the selected
// entry again from its start.
void addTransportShortcuts(const PlayerControls &controls);

// The keys that move within the open file, everywhere in the window:
// Alt+Shift+Left goes back and Alt+Shift+Right on by kSeekStepMs, as do the
// keyboard's rewind and fast-forward keys; held, they repeat. Neither the
// folder box, the filter box, the list nor a screen reader takes them.
inline constexpr std::int64_t kSeekStepMs = 5000;
void addSeekShortcuts(const PlayerControls &controls, std::function<void(std::int64_t deltaMs)> seekBy);

// What each button's tooltip and description say of its keys.
namespace ShortcutText {
inline constexpr const char *pause = "Ctrl+P, or Space in the list";
inline constexpr const char *play = "Ctrl+P, or Space in the list";
inline constexpr const char *stop = "Ctrl+.";
inline constexpr const char *back = "Alt+Left";
inline constexpr const char *next = "Alt+Right";
inline constexpr const char *seekBack = "Alt+Shift+Left";
inline constexpr const char *seekOn = "Alt+Shift+Right";
} // namespace ShortcutText

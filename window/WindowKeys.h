#pragma once

struct PlayerControls;

// The window's keys beyond the transport's, as GNOME programs have them:
// Ctrl+O (and Alt+Down in the folder box) opens the folder picker, Ctrl+?
// the shortcuts window. And no shortcut ever takes a key of the keypad: a
// screen reader's commands live there (Orca's Where Am I on keypad Enter,
// its flat review on the others), and Qt would otherwise match a keypad
// key to a shortcut of the same key (Alt+Left to Alt+keypad 4).
void addWindowKeys(const PlayerControls &controls);

#pragma once

class QWidget;

// The window's keys in a window of their own, as GNOME programs show them
// on Ctrl+?: one row a key, read by a screen reader row by row. Closed with
// Escape; opened once, and raised again when asked for while open.
void showShortcutsWindow(QWidget *parent);

#pragma once

// Every key of the window, as the shortcuts window lists them, in its order.
// A key added to the window gets its row here.
struct KeyRow {
    const char *keys;
    const char *does;
};

inline constexpr KeyRow kKeyRows[] = {
    {"Ctrl+P, or Space in the list", "Pause while a file plays, else Play"},
    {"Ctrl+.", "Stop"},
    {"Alt+Left", "Back: the entry before"},
    {"Alt+Right", "Next: the entry after"},
    {"Alt+Shift+Left, or the Rewind key", "Back 5 seconds in the open file"},
    {"Alt+Shift+Right, or the Fast Forward key", "On 5 seconds in the open file"},
    {"Return in the list", "Play the selected entry again from its start"},
    {"Up, Down, Home, End in the list", "Select an entry, which plays at once"},
    {"Return in the folder box", "Go to the folder or file typed"},
    {"Ctrl+O, or Alt+Down in the folder box", "Choose a folder"},
    {"Tab, Shift+Tab", "Move between the list, the file type and the folder box"},
    {"Ctrl+?", "Show these keys"},
};

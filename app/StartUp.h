#pragma once

#include <functional>

class PlayerWindow;

// The program's start-up: the application object, the window from its stored
// layout, and the event loop until the window is closed. afterFirstPaint runs
// once the window has painted (the benchmarks time start-up with it).
int runPlayer(int argc, char **argv, std::function<void(PlayerWindow &)> afterFirstPaint = {});

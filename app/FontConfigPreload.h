#pragma once

#include <thread>

// Reads the desktop's font configuration on a thread of its own while the
// window system connection is set up. The first text the window measures
// would otherwise wait for it, which is the largest single cost of start-up.
// fontconfig is thread-safe, and Qt finds the configuration loaded.
class FontConfigPreload {
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload &) = delete;
    FontConfigPreload &operator=(const FontConfigPreload &) = delete;

private:
    std::thread loader;
};

// The player's own start-up, reporting its first paint and idle memory.

#include "StartUp.h"
#include "startup_probe.h"

int main(int argc, char **argv)
{
    return runPlayer(argc, argv, [](PlayerWindow &) {
        startup_probe::reportFirstPaint();
        startup_probe::reportIdleMemoryThenQuit();
    });
}

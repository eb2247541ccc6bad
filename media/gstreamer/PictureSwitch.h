#pragma once

#include "VideoOutput.h"

#include <memory>

// The one picture window, shared by the device's engines: only the engine
// whose file is the device's open one shows in it. An engine that opens a
// file ahead of its turn keeps that file's first frame until the turn comes,
// and its teardown takes nothing off the screen that is not its own.
class PictureSwitch {
public:
    explicit PictureSwitch(VideoOutput *screen);
    PictureSwitch(const PictureSwitch &) = delete;
    PictureSwitch &operator=(const PictureSwitch &) = delete;

    // A new feed for one engine's picture sink, off screen until put there.
    // Whoever holds it keeps it as long as the sink may call it.
    std::shared_ptr<VideoOutput> newFeed();
    // GUI thread: from now on this feed's pictures show. The frame it kept
    // shows at once; without one, what showed before is withdrawn.
    void putOnScreen(VideoOutput *feed);

private:
    class Feed;
    struct Shared;
    std::shared_ptr<Shared> shared;
};

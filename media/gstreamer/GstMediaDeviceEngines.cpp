// The device's engines: the one whose file is open, the one that opens the
// next file ahead, and those left to wind up or stuck in an open.

#include "GstMediaDevice.h"

#include "EngineCore.h"
#include "EngineLog.h"
#include "EngineSlot.h"
#include "EngineThread.h"
#include "PictureSwitch.h"
#include "PlayerError.h"

#include <algorithm>

std::unique_ptr<EngineSlot> GstMediaDevice::makeEngine(bool onScreen)
{
    std::unique_ptr<EngineSlot> slot = startEngine(sinks, &windowSide);
    // The end reaches the window through its own side, which checks it is
    // still news when it arrives.
    slot->core->pipeline.setEndListener([raw = slot->core.get(), this] {
        raw->publish();
        raw->toWindow([this] { onEnded(); });
    });
    if (pictures) {
        slot->core->pictureFeed = pictures->newFeed();
        giveVideoOutput(*slot, slot->core->pictureFeed.get());
        if (onScreen)
            pictures->putOnScreen(slot->core->pictureFeed.get());
    }
    return slot;
}

void GstMediaDevice::replaceStuckEngine()
{
    std::erase_if(stuck, [](const std::unique_ptr<EngineSlot> &left) { return left->thread->idle(); });
    if (!engine->core->runningOpen || int(stuck.size()) >= kMostStuckEngines)
        return;
    qCInfo(engineLog) << "an open does not return; a new engine takes over";
    windUp(*engine);
    stuck.push_back(std::move(engine));
    engine = makeEngine(true);
}

void GstMediaDevice::openAhead(const QString &path)
{
    qCDebug(engineLog) << "opening ahead" << path;
    ahead = makeEngine(false);
    aheadPath = path;
    ahead->thread->post([core = ahead->core, path] {
        // An open asked for meanwhile does it itself.
        if (core->latestOpen > 0)
            return;
        core->runningOpen = true;
        try {
            core->pipeline.openAhead(path);
        } catch (const PlayerError &) {
            // Told if the file is opened for real, which tries again.
        }
        core->runningOpen = false;
        core->publish();
    });
}

bool GstMediaDevice::takeOpenedAhead(const QString &path)
{
    if (!ahead)
        return false;
    if (aheadPath != path) {
        dropOpenedAhead();
        return false;
    }
    qCDebug(engineLog) << "open: takes the file opened ahead";
    windUp(*engine);
    retire(std::move(engine));
    engine = std::move(ahead);
    aheadPath.clear();
    if (pictures)
        pictures->putOnScreen(engine->core->pictureFeed.get());
    // What the engine before was still to answer is no news of this one's.
    watched.clear();
    return true;
}

void GstMediaDevice::dropOpenedAhead()
{
    if (!ahead)
        return;
    qCDebug(engineLog) << "opened ahead and not wanted:" << aheadPath;
    windUp(*ahead);
    retire(std::move(ahead));
    aheadPath.clear();
}

void GstMediaDevice::retire(std::unique_ptr<EngineSlot> slot) { retired.push_back(std::move(slot)); }

// An idle thread ends at once, so dropping its engine never waits.
void GstMediaDevice::dropRetired()
{
    std::erase_if(retired, [](const std::unique_ptr<EngineSlot> &left) { return left->thread->idle(); });
}


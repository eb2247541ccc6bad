/*
 * Ties an engine's thread to the core it works on; the thread and the tasks posted here share the
 * core, so it outlasts a slot dropped while they are still busy.
 */
#include "EngineSlot.h"

#include "EngineCore.h"
#include "EngineThread.h"

#include <cstdint>

std::unique_ptr<EngineSlot> startEngine(const MediaSinks &sinks, QObject *window)
{
    auto slot = std::make_unique<EngineSlot>();
    slot->thread = std::make_unique<EngineThread>();
    // The thread must exist first, as the pipeline is built with its poster.
    slot->core = std::make_shared<EngineCore>(sinks, slot->thread->poster());
    slot->core->windowIs(window);
    slot->thread->keepUntilEnd(slot->core);
    return slot;
}

void windUp(EngineSlot &slot)
{
    slot.core->windowGone();
    // Whatever was posted after what runs now is skipped: it never sounds.
    slot.core->latestOpen = UINT64_MAX;
    slot.thread->post([core = slot.core] {
        core->pipeline.close();
        core->pipeline.teardown();
    });
}

void giveVideoOutput(EngineSlot &slot, VideoOutput *output)
{
    if (!output)
        return;
    slot.thread->post([core = slot.core, output] {
        if (!core->pipeline.built())
            core->pipeline.build();
        core->pipeline.useVideoOutput(output);
    });
}

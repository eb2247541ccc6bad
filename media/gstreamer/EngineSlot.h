#pragma once

#include "GstMediaDevice.h"

#include <memory>

class EngineThread;
class QObject;
class VideoOutput;
struct EngineCore;

// One engine: its thread, and what the thread works on and publishes.
struct EngineSlot {
    std::unique_ptr<EngineThread> thread;
    std::shared_ptr<EngineCore> core;
};

// A new engine whose notices reach window.
std::unique_ptr<EngineSlot> startEngine(const MediaSinks &sinks, QObject *window);
// Winds an engine up: its pipeline is torn down on its own thread, after
// every command posted before; its notices reach nobody any more.
void windUp(EngineSlot &slot);
// The picture goes to the player's own window; the engine's thread builds
// the pipeline first, so the window's thread never waits for GStreamer.
void giveVideoOutput(EngineSlot &slot, VideoOutput *output);

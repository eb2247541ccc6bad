#pragma once

#include "GstOwned.h"

#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// The messages the device reacts to, each stamped with the generation of
// the pipeline at the moment it was posted. Streaming threads put them in;
// the engine thread takes each out once: opening takes what preroll needs while
// it waits, and every other message arrives as an event on the engine thread.
class BusEvents {
public:
    struct Event {
        std::uint64_t generation;
        GstOwned<GstMessage> message;
    };

    // Any thread; the caller then wakes the engine thread.
    void post(std::uint64_t generation, GstMessage *message);
    // Takes everything waiting.
    std::deque<Event> takeAll();
    // Takes the first message of one of the types, waiting up to timeoutUs
    // for one to arrive; others stay for their event.
    GstOwned<GstMessage> takeFirst(GstMessageType types, std::uint64_t generation, gint64 timeoutUs);
    // Drops every waiting message of this type; true when there was one.
    bool drop(GstMessageType type);
    void clear();

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Event> events;
};

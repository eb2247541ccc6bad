/*
 * A queue of bus messages under one lock, filled by posting threads and emptied by the taking
 * side. Messages stay in order of arrival; takeFirst can wait for a particular one and leaves the
 * others queued.
 */
#include "BusEvents.h"

#include <algorithm>
#include <chrono>
#include <utility>

void BusEvents::post(std::uint64_t generation, GstMessage *message)
{
    {
        const std::lock_guard guard(lock);
        // The queue takes its own reference, so the caller's stays the caller's to release.
        events.push_back({generation, GstOwned<GstMessage>(gst_message_ref(message))});
    }
    arrived.notify_all();
}

std::deque<BusEvents::Event> BusEvents::takeAll()
{
    const std::lock_guard guard(lock);
    return std::exchange(events, {});
}

GstOwned<GstMessage> BusEvents::takeFirst(GstMessageType types, std::uint64_t generation, gint64 timeoutUs)
{
    std::unique_lock guard(lock);
    GstOwned<GstMessage> found;
    // The condition is tested before any waiting, so a timeout of zero or less still finds a
    // message already queued. On timeout the result is empty.
    arrived.wait_for(guard, std::chrono::microseconds(std::max<gint64>(timeoutUs, 0)), [&] {
        const auto match = std::find_if(events.begin(), events.end(), [&](const Event &event) {
            return event.generation == generation && (GST_MESSAGE_TYPE(event.message.get()) & types);
        });
        if (match == events.end())
            return false;
        // Moved out first, because erase destroys the event.
        found = std::move(match->message);
        events.erase(match);
        return true;
    });
    return found;
}

bool BusEvents::drop(GstMessageType type)
{
    const std::lock_guard guard(lock);
    return std::erase_if(events, [&](const Event &event) { return GST_MESSAGE_TYPE(event.message.get()) == type; }) > 0;
}

void BusEvents::clear()
{
    const std::lock_guard guard(lock);
    events.clear();
}

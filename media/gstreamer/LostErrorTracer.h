#pragma once

#include "GstOwned.h"

#include <gst/gst.h>

#include <cstdint>
#include <utility>
#include <vector>

// Errors some bins never pass on. decodebin holds back the errors of an
// element it is still setting up and throws them away once that element
// reaches PAUSED; avidemux starts reading as it reaches PAUSED, so a broken
// header can fail inside that window, the error never reaches the bus and
// preroll waits for ever. And a stream whose format the sinks refuse (sound
// of 0 channels) fails in a queue's thread after the demuxer has finished,
// with nobody left to report it. A tracer sees both as they happen; this log
// keeps what it saw for one pipeline.
class PostedErrorLog {
public:
    // Starts the process's tracer on first use.
    explicit PostedErrorLog(GstElement *pipeline);
    ~PostedErrorLog();
    PostedErrorLog(const PostedErrorLog &) = delete;
    PostedErrorLog &operator=(const PostedErrorLog &) = delete;

    void forget();
    // An error posted a while ago by an element that is still in the
    // pipeline and no longer being set up: a bin dropped it.
    GstOwned<GstMessage> lostError() const;

    // For the tracer's hooks.
    GstObject *pipeline() const { return pipelineObject; }
    std::vector<std::pair<gint64, GstOwned<GstMessage>>> errors; // when posted, the error

private:
    GstObject *pipelineObject;
};

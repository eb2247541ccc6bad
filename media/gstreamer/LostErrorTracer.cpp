#include "LostErrorTracer.h"

#include <algorithm>
#include <mutex>

namespace {

// How long an error is given to reach the bus before it counts as lost.
constexpr gint64 kLostErrorGraceUs = 100 * 1000;
constexpr size_t kMaxPostedErrors = 16;

std::mutex postedErrorsLock;
std::vector<PostedErrorLog *> postedErrorLogs;

// Only compared, never used: the pipeline outlives its elements' messages.
GstObject *topmostAncestor(GstObject *object)
{
    gst_object_ref(object);
    while (GstObject *parent = gst_object_get_parent(object)) {
        gst_object_unref(object);
        object = parent;
    }
    gst_object_unref(object);
    return object;
}

// Found before taking the lock, which is never held while a GStreamer object
// is locked. `isCopy` tells an entry the same error already made.
template <typename MakeMessage, typename IsCopy>
void recordError(GstElement *element, MakeMessage makeMessage, IsCopy isCopy)
{
    GstObject *top = topmostAncestor(GST_OBJECT(element));
    const std::lock_guard guard(postedErrorsLock);
    for (PostedErrorLog *log : postedErrorLogs) {
        if (log->pipeline() != top || log->errors.size() >= kMaxPostedErrors)
            continue;
        if (std::none_of(log->errors.begin(), log->errors.end(),
                         [&](const auto &entry) { return isCopy(entry.second.get()); }))
            log->errors.emplace_back(g_get_monotonic_time(), GstOwned<GstMessage>(makeMessage()));
    }
}

void onElementPostMessage(GstTracer *, guint64, GstElement *element, GstMessage *message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return;
    // Each bin that passes the message on posts it again.
    recordError(
        element, [&] { return gst_message_ref(message); }, [&](GstMessage *seen) { return seen == message; });
}

void onPadPushed(GstTracer *, guint64, GstPad *pad, GstFlowReturn result)
{
    if (result != GST_FLOW_NOT_NEGOTIATED)
        return;
    GstElement *element = gst_pad_get_parent_element(pad);
    if (!element)
        return;
    // The text GStreamer's elements give a stream stopped by this flow.
    recordError(
        element,
        [&] {
            GError *error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED,
                                                GstOwned<gchar>(gst_error_get_message(GST_STREAM_ERROR,
                                                                                      GST_STREAM_ERROR_FAILED))
                                                    .get());
            GstMessage *message = gst_message_new_error(GST_OBJECT(element), error, "streaming stopped, not negotiated");
            g_error_free(error);
            return message;
        },
        [&](GstMessage *seen) { return GST_MESSAGE_SRC(seen) == GST_OBJECT(element); });
    gst_object_unref(element);
}

struct ErrorTracer {
    GstTracer parent;
};
struct ErrorTracerClass {
    GstTracerClass parentClass;
};
G_DEFINE_TYPE(ErrorTracer, player_error_tracer, GST_TYPE_TRACER)
void player_error_tracer_class_init(ErrorTracerClass *) {}
void player_error_tracer_init(ErrorTracer *) {}

// Once a process: hooks are never taken back.
void watchPostedErrors()
{
    static GstTracer *const tracer = [] {
        auto *created = static_cast<GstTracer *>(g_object_new(player_error_tracer_get_type(), nullptr));
        gst_object_ref_sink(created);
        gst_tracing_register_hook(created, "element-post-message-pre", G_CALLBACK(onElementPostMessage));
        gst_tracing_register_hook(created, "pad-push-post", G_CALLBACK(onPadPushed));
        gst_tracing_register_hook(created, "pad-push-list-post", G_CALLBACK(onPadPushed));
        return created;
    }();
    (void)tracer;
}

} // namespace

PostedErrorLog::PostedErrorLog(GstElement *pipeline) : pipelineObject(GST_OBJECT(pipeline))
{
    watchPostedErrors();
    const std::lock_guard guard(postedErrorsLock);
    postedErrorLogs.push_back(this);
}

PostedErrorLog::~PostedErrorLog()
{
    const std::lock_guard guard(postedErrorsLock);
    std::erase(postedErrorLogs, this);
    errors.clear();
}

void PostedErrorLog::forget()
{
    const std::lock_guard guard(postedErrorsLock);
    errors.clear();
}

// decodebin locks an element's state while it tries it, and removes it if it
// fails.
GstOwned<GstMessage> PostedErrorLog::lostError() const
{
    std::vector<GstOwned<GstMessage>> candidates;
    const gint64 postedBefore = g_get_monotonic_time() - kLostErrorGraceUs;
    {
        const std::lock_guard guard(postedErrorsLock);
        for (const auto &[when, message] : errors)
            if (when <= postedBefore)
                candidates.emplace_back(gst_message_ref(message.get()));
    }
    for (GstOwned<GstMessage> &message : candidates) {
        GstObject *source = GST_MESSAGE_SRC(message.get());
        if (source && GST_IS_ELEMENT(source) && !gst_element_is_locked_state(GST_ELEMENT(source)) &&
            topmostAncestor(source) == pipelineObject)
            return std::move(message);
    }
    return {};
}

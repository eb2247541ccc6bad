/*
 * Registers callbacks on GStreamer's tracing hooks through one tracer that does nothing itself,
 * made at the first call and shared by the process.
 */
#include "GstHooks.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

struct TestHookTracer {
    GstTracer parent;
};
struct TestHookTracerClass {
    GstTracerClass parentClass;
};
G_DEFINE_TYPE(TestHookTracer, test_hook_tracer, GST_TYPE_TRACER)
void test_hook_tracer_class_init(TestHookTracerClass *) {}
void test_hook_tracer_init(TestHookTracer *) {}

} // namespace

void addGstHook(const char *hook, GCallback callback)
{
    static std::mutex lock;
    static std::set<std::pair<std::string, GCallback>> added;
    const std::lock_guard guard(lock);
    // One tracer for the process, kept to its end: GStreamer calls it from
    // any thread until then.
    static GstTracer *const tracer = [] {
        gst_init(nullptr, nullptr);
        auto *created = static_cast<GstTracer *>(g_object_new(test_hook_tracer_get_type(), nullptr));
        // Turns the floating reference into an owned one, which is not given back.
        gst_object_ref_sink(created);
        return created;
    }();
    // Tests in one process may install the same pair; registered twice, the callback would run
    // twice per event.
    if (added.emplace(hook, callback).second)
        gst_tracing_register_hook(tracer, hook, callback);
}

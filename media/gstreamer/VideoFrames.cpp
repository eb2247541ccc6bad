/*
 * Builds a video sink bin that converts and scales the decoded picture to 32-bit square-pixel
 * frames and hands them to a VideoOutput without copying the pixels. Frames go from the ghost pad
 * through converter, caps filter and appsink, whose callbacks wrap the mapped buffer in a QImage
 * on the streaming thread. Requests come back the other way: a resize changes the filter's caps,
 * and a window closed during play becomes an error on the bus. Both directions share PictureState
 * under its mutex, and going from PAUSED to READY clears it for the next file.
 */
#include "VideoFrames.h"

#include "ApplicationTitle.h"
#include "GstOwned.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <memory>
#include <mutex>

namespace {

// Qt's RGB32 is the 32-bit word 0xffRRGGBB: these bytes in memory.
constexpr const char *kFrameFormat = G_BYTE_ORDER == G_LITTLE_ENDIAN ? "BGRx" : "xRGB";
// A frame this late is dropped, as the desktop's video sinks do.
constexpr gint64 kMaxLatenessNs = 20 * GST_MSECOND;
constexpr const char *kSizeFilterName = "picture-size";

// What the sink knows of the file it shows; the streaming thread writes it,
// READY clears it.
struct PictureState {
    // Not owned. Set once, before the sink is in a pipeline, so it is read without the mutex.
    VideoOutput *output = nullptr;
    std::mutex mutex;
    QString title;
    // The video's own size in square pixels, from a frame not yet resized.
    QSize displaySize;
    bool resized = false;
};

} // namespace

// GObject allocates the instance as raw zeroed memory and runs no C++ constructor, so the members
// that need one sit behind a pointer; the parent's struct must come first.
struct PictureSink {
    GstBin bin;
    PictureState *state;
};
struct PictureSinkClass {
    GstBinClass parentClass;
};

G_DEFINE_TYPE(PictureSink, picture_sink, GST_TYPE_BIN)

namespace {

// A frame lent to the window: the buffer stays mapped until its image goes.
struct LentFrame {
    GstVideoFrame frame;
};

// Qt calls this when the last copy of the image goes, on whichever thread that happens; until then
// the buffer cannot return to its pool.
void giveBack(void *lent)
{
    auto *held = static_cast<LentFrame *>(lent);
    gst_video_frame_unmap(&held->frame);
    delete held;
}

// The file's name as a person reads it, from the pipeline the sink is in.
QString fileTitle(GstElement *sink)
{
    // Each parent comes with a reference of its own, so the climb drops the child's as it goes and
    // ends holding just the topmost's.
    GstObject *top = GST_OBJECT(gst_object_ref(sink));
    while (GstObject *parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    gchar *uri = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(top), "current-uri"))
        g_object_get(top, "current-uri", &uri, nullptr);
    gst_object_unref(top);
    GstOwned<gchar> ownedUri(uri);
    GstOwned<gchar> path(uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr);
    // A URI that is not a local file yields no path, nor does a top element without current-uri. A
    // file URI ending in "My%20Clip.avi" gives the title "My Clip.avi".
    if (!path)
        return QString::fromLatin1(kApplicationTitle);
    GstOwned<gchar> name(g_path_get_basename(path.get()));
    return QString::fromUtf8(name.get());
}

// An empty size leaves width and height open, so the video keeps its own; square pixels are asked
// for either way.
GstCaps *frameCaps(QSize pixels)
{
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, kFrameFormat, "pixel-aspect-ratio",
                                        GST_TYPE_FRACTION, 1, 1, nullptr);
    if (!pixels.isEmpty())
        gst_caps_set_simple(caps, "width", G_TYPE_INT, pixels.width(), "height", G_TYPE_INT, pixels.height(),
                            nullptr);
    return caps;
}

void setFrameSize(GstElement *sink, QSize pixels)
{
    GstElement *filter = gst_bin_get_by_name(GST_BIN(sink), kSizeFilterName);
    if (!filter)
        return;
    GstCaps *caps = frameCaps(pixels);
    // The converter renegotiates at its next frame.
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(filter);
}

GstFlowReturn hand(GstElement *sink, PictureState &state, GstSample *sample)
{
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    auto *lent = new LentFrame;
    // A frame that cannot be mapped is skipped with OK, as an error returned here would stop the
    // whole file.
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&lent->frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        delete lent;
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    // The mapped frame holds the buffer; the sample is no longer needed.
    gst_sample_unref(sample);
    const QImage image(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&lent->frame, 0)), info.width,
                       info.height, GST_VIDEO_FRAME_PLANE_STRIDE(&lent->frame, 0), QImage::Format_RGB32, &giveBack,
                       lent);
    QString title;
    QSize displaySize;
    {
        std::lock_guard lock(state.mutex);
        if (state.title.isEmpty())
            state.title = fileTitle(sink);
        // Once resized, frames have the size the window asked for: a 640x480 video scaled to
        // 1280x960 keeps displaySize at 640x480.
        if (!state.resized)
            state.displaySize = image.size();
        title = state.title;
        displaySize = state.displaySize;
    }
    // Called after the lock is dropped, since the resize request takes the same mutex and could
    // otherwise deadlock.
    state.output->showFrame(title, image, displaySize);
    return GST_FLOW_OK;
}

GstFlowReturn onPreroll(GstAppSink *sink, gpointer state)
{
    return hand(GST_ELEMENT(sink), *static_cast<PictureState *>(state), gst_app_sink_pull_preroll(sink));
}

GstFlowReturn onSample(GstAppSink *sink, gpointer state)
{
    return hand(GST_ELEMENT(sink), *static_cast<PictureState *>(state), gst_app_sink_pull_sample(sink));
}

// The sink as the window's requests see it: gone once the device is.
struct SinkRef {
    explicit SinkRef(GstElement *sink) { g_weak_ref_init(&ref, sink); }
    ~SinkRef() { g_weak_ref_clear(&ref); }
    // Gives a new reference the caller must drop, or null once the sink is gone.
    GstElement *get() { return static_cast<GstElement *>(g_weak_ref_get(&ref)); }
    GWeakRef ref;
};

} // namespace

static GstStateChangeReturn pictureSinkChangeState(GstElement *element, GstStateChange transition)
{
    // The parent goes first: once it has brought appsink down to READY, no frame can arrive to
    // refill what is cleared below.
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(picture_sink_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        PictureState &state = *reinterpret_cast<PictureSink *>(element)->state;
        {
            std::lock_guard lock(state.mutex);
            state.title.clear();
            state.displaySize = {};
            state.resized = false;
        }
        setFrameSize(element, {});
        state.output->withdraw();
    }
    return result;
}

static void pictureSinkFinalize(GObject *object)
{
    delete reinterpret_cast<PictureSink *>(object)->state;
    G_OBJECT_CLASS(picture_sink_parent_class)->finalize(object);
}

static void picture_sink_class_init(PictureSinkClass *type)
{
    G_OBJECT_CLASS(type)->finalize = &pictureSinkFinalize;
    GST_ELEMENT_CLASS(type)->change_state = &pictureSinkChangeState;
    // isPictureWindowClosed looks for "Sink" and "Video" in this class string.
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(type), "Player picture", "Sink/Video",
                                          "Hands each frame to the player's picture window",
                                          "the Player developers");
}

static void picture_sink_init(PictureSink *sink)
{
    sink->state = new PictureState;
}

GstElement *makePictureSink(VideoOutput *output)
{
    auto *bin = static_cast<PictureSink *>(g_object_new(picture_sink_get_type(), "name", "picture-sink", nullptr));
    gst_object_ref_sink(bin);
    bin->state->output = output;
    // One pass converts and scales.
    GstElement *convert = gst_element_factory_make("videoconvertscale", nullptr);
    GstElement *filter = gst_element_factory_make("capsfilter", kSizeFilterName);
    GstElement *frames = gst_element_factory_make("appsink", nullptr);
    if (!convert || !filter || !frames) {
        for (GstElement *made : {convert, filter, frames})
            if (made)
                gst_object_unref(gst_object_ref_sink(made));
        gst_object_unref(bin);
        return nullptr;
    }
    GstCaps *caps = frameCaps({});
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(frames, "qos", TRUE, "max-lateness", kMaxLatenessNs, "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = &onPreroll;
    callbacks.new_sample = &onSample;
    // The callbacks borrow the state without owning it; the bin deletes it only when finalized.
    gst_app_sink_set_callbacks(GST_APP_SINK(frames), &callbacks, bin->state, nullptr);
    gst_bin_add_many(GST_BIN(bin), convert, filter, frames, nullptr);
    gst_element_link_many(convert, filter, frames, nullptr);
    GstPad *input = gst_element_get_static_pad(convert, "sink");
    gst_element_add_pad(GST_ELEMENT(bin), gst_ghost_pad_new("sink", input));
    gst_object_unref(input);

    // Shared because the requests may be copied, while a GWeakRef must stay at one address; being
    // weak, it does not keep the sink alive.
    auto ref = std::make_shared<SinkRef>(GST_ELEMENT(bin));
    VideoOutput::Requests requests;
    requests.closed = [ref] {
        GstElement *sink = ref->get();
        if (!sink)
            return;
        // Paused or stopped, the window only goes: Play brings it back.
        if (GST_STATE(sink) == GST_STATE_PLAYING)
            GST_ELEMENT_ERROR(sink, RESOURCE, NOT_FOUND, ("The picture window was closed"), (nullptr));
        gst_object_unref(sink);
    };
    requests.resize = [ref](QSize pixels) {
        GstElement *sink = ref->get();
        if (!sink)
            return;
        PictureState &state = *reinterpret_cast<PictureSink *>(sink)->state;
        {
            std::lock_guard lock(state.mutex);
            // Set before the filter changes, so no scaled frame is taken for the video's own size;
            // an empty size ends the scaling.
            state.resized = !pixels.isEmpty();
        }
        setFrameSize(sink, pixels);
        gst_object_unref(sink);
    };
    output->connectDevice(std::move(requests));
    return GST_ELEMENT(bin);
}

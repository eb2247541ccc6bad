#include "Sinks.h"

#include "ApplicationTitle.h"
#include "GstOwned.h"
#include "PlayerError.h"
#include "WavSampleSource.h"

namespace {

// The sinks tried in turn when none is given. autoaudiosink is not among
// them: with no sound server it falls back to a fake sink and "plays" in
// silence, where these report that they cannot open their output.
constexpr const char *kDesktopAudioSinks[] = {"pulsesink", "alsasink"};
// A fresh stream of the sound server starts a few milliseconds after the
// pipeline's clock: rendered on time, the first 6-8 ms of every file fell
// into the past and were dropped. Rendered this much later, they are heard.
constexpr gint64 kFreshStreamMarginNs = 20 * GST_MSECOND;

// Sound buffered in the server past what was handed to the sink: a fade
// made before the sink is heard only after it, so Pause is silent about
// this much later, and it is kept under a tenth of a second. The server
// wakes for the stream at the latency it leaves its output, about (buffer -
// 2 chunks) / 2: measured (bench/sound_server_bench.py --sweep), 60 ms in
// chunks of 20 ms left 10 ms and cost the server 4 to 12 times what
// gst-play-1.0's stream does; in chunks of 10 ms it leaves 20 ms, which
// PipeWire rounds to its usual quantum of 1024 frames, and costs the servers
// about a fifth to two fifths less. A longer buffer cuts the cost further
// but PipeWire then doubles its quantum, and Pause was heard after 100 ms.
constexpr gint64 kServerBufferUs = 60 * 1000;
constexpr gint64 kServerChunkUs = 10 * 1000;

// The sound server's mixer lists the player's streams by name and icon; the
// role lets it route or restore them. The player never sets their volume:
// the server's (or its user's) is kept.
void showInMixer(GstElement *sink, MediaRole role)
{
    GObjectClass *type = G_OBJECT_GET_CLASS(sink);
    if (g_object_class_find_property(type, "client-name"))
        g_object_set(sink, "client-name", kApplicationTitle, nullptr);
    if (g_object_class_find_property(type, "stream-properties")) {
        GstStructure *properties =
            gst_structure_new("properties", "application.name", G_TYPE_STRING, kApplicationTitle,
                              "application.icon_name", G_TYPE_STRING, kApplicationId, "application.id",
                              G_TYPE_STRING, kApplicationId, "media.role", G_TYPE_STRING,
                              role == MediaRole::Video ? "video" : "music", nullptr);
        g_object_set(sink, "stream-properties", properties, nullptr);
        gst_structure_free(properties);
    }
    if (g_object_class_find_property(type, "buffer-time"))
        g_object_set(sink, "buffer-time", kServerBufferUs, "latency-time", kServerChunkUs, nullptr);
}

// The one format the sound server is sent for as long as the sink lives: a
// file that follows another of a different rate, width or channel count is
// converted in the pipeline, so the server's stream is never renegotiated,
// which drained it and dropped about 100 ms at the join. CD audio passes
// unconverted in the one, a synthesiser's output in the other.
constexpr const char *kInteger16Format = "audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved";
constexpr const char *kFloat32Format = "audio/x-raw,format=F32LE,rate=44100,channels=2,layout=interleaved";

// What the mixer shows for the file a stream plays: its name, readable.
struct StreamTitle {
    gchar *name = nullptr;
    // Set at a stream's start, cleared once its title has gone out.
    bool due = true;
};

void releaseTitle(gpointer data)
{
    auto *title = static_cast<StreamTitle *>(data);
    g_free(title->name);
    delete title;
}

// The file's own tags, with its name for the title: the desktop sink names
// the stream after a title (with the artist's, if any).
GstTagList *titledTags(const GstTagList *own, const gchar *name)
{
    GstTagList *tags = own ? gst_tag_list_copy(own) : gst_tag_list_new_empty();
    gst_tag_list_remove_tag(tags, GST_TAG_ARTIST);
    gst_tag_list_remove_tag(tags, GST_TAG_PERFORMER);
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE_ALL, GST_TAG_TITLE, name, nullptr);
    return tags;
}

GstPadProbeReturn titleStream(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *title = static_cast<StreamTitle *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        // Sent ahead of the stream's first samples, after its segment, as a
        // tag is ordered.
        if (title->due) {
            title->due = false;
            gst_pad_push_event(pad, gst_event_new_tag(titledTags(nullptr, title->name)));
        }
        return GST_PAD_PROBE_OK;
    }
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
        title->due = true;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        GstTagList *own = nullptr;
        gst_event_parse_tag(event, &own);
        gchar *found = nullptr;
        const bool ownTitle = gst_tag_list_get_string(own, GST_TAG_TITLE, &found) && g_strcmp0(found, title->name) != 0;
        if (ownTitle || gst_tag_list_get_tag_size(own, GST_TAG_ARTIST) > 0 ||
            gst_tag_list_get_tag_size(own, GST_TAG_PERFORMER) > 0) {
            GstEvent *renamed = gst_event_new_tag(titledTags(own, title->name));
            gst_event_unref(event);
            GST_PAD_PROBE_INFO_DATA(info) = renamed;
        }
        g_free(found);
    }
    return GST_PAD_PROBE_OK;
}

// Only a sound stream reaches the server; a picture's sink keeps its title.
bool isSound(GstPad *pad)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool sound = caps && !gst_caps_is_empty(caps) &&
                       g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    if (caps)
        gst_caps_unref(caps);
    return sound;
}

void onDecodedPad(GstElement *uridecodebin, GstPad *pad, gpointer)
{
    if (!isSound(pad))
        return;
    gchar *uri = nullptr;
    g_object_get(uridecodebin, "uri", &uri, nullptr);
    gchar *path = fileNameOfUri(uri);
    g_free(uri);
    if (!path)
        return;
    gchar *base = g_path_get_basename(path);
    g_free(path);
    auto *title = new StreamTitle;
    title->name = g_filename_display_name(base);
    g_free(base);
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      titleStream, title, releaseTitle);
}

} // namespace

void nameStreamsAfterFile(GstElement *uridecodebin)
{
    g_signal_connect(uridecodebin, "pad-added", G_CALLBACK(onDecodedPad), nullptr);
}

// The sink behind a converter and a filter that hold its input to the
// output format. The converter does not dither: a file converted at a join
// then costs its thread about as little as one that is not.
GstElement *withOutputFormat(GstElement *sink, OutputFormat format)
{
    if (format == OutputFormat::AsTheFile)
        return sink;
    GstElement *bin = gst_bin_new("fixed-format-audio-sink");
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
    g_object_set(convert, "dithering", 0, "noise-shaping", 0, nullptr);
    GstCaps *caps = gst_caps_from_string(format == OutputFormat::Float32 ? kFloat32Format : kInteger16Format);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(bin), convert, filter, sink, nullptr);
    gst_element_link_many(convert, filter, sink, nullptr);
    GstPad *input = gst_element_get_static_pad(convert, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", input));
    gst_object_unref(input);
    // The bin now holds the sink; the caller's reference goes with the bin.
    gst_object_unref(sink);
    return GST_ELEMENT(gst_object_ref_sink(bin));
}


GstElement *sinkFromDescription(const QString &description)
{
    GError *error = nullptr;
    GstElement *sink = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    GstOwned<GError> owned(error);
    if (!sink)
        throw PlayerError(QStringLiteral("Cannot build the sink \"%1\": %2")
                              .arg(description, QString::fromUtf8(error ? error->message : "unknown")));
    return sink;
}

// Tried again at each open, so sound works as soon as a server is there.
// No device is named, so the sound follows the server's default output when
// the user changes it.
GstElement *openDesktopAudioSink(MediaRole role)
{
    for (const char *name : kDesktopAudioSinks) {
        GstElement *sink = gst_element_factory_make(name, nullptr);
        if (!sink)
            continue;
        gst_object_ref_sink(sink);
        showInMixer(sink, role);
        g_object_set(sink, "ts-offset", kFreshStreamMarginNs, nullptr);
        if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS)
            return sink;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    throw SoundOutputError(QStringLiteral("No sound output is available: no sound server or sound device could be opened"));
}

// With no display, DirectFB's sink crashes the process, the GTK ones wait for
// a GTK main loop for ever, and KMS's takes over the console.
void excludeUnsafeVideoSinks()
{
    for (const char *name : {"dfbvideosink", "gtkwaylandsink", "gtksink", "gtkglsink", "kmssink"}) {
        if (GstPluginFeature *sink = gst_registry_lookup_feature(gst_registry_get(), name)) {
            gst_plugin_feature_set_rank(sink, GST_RANK_NONE);
            gst_object_unref(sink);
        }
    }
}

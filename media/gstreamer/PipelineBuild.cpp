// The playbin and its sinks: built once, torn down with the device.

#include "Pipeline.h"

#include <gst/pbutils/pbutils.h>

#include "PipelineShared.h"
#include "ElementFixes.h"
#include "PlayerError.h"
#include "PluginPreload.h"
#include "Sinks.h"
#include "VideoFrames.h"
#include "WavSampleSource.h"

using namespace pipeline;

Pipeline::Pipeline(MediaSinks s, Poster poster) : sinks(std::move(s)), post(std::move(poster)) {}

Pipeline::~Pipeline() { teardown(); }

void Pipeline::teardown()
{
    if (!playbin)
        return;
    handOver.withdraw();
    gst_element_set_state(playbin, GST_STATE_NULL);
    postedErrors.reset();
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(std::exchange(bus, nullptr));
    gst_object_unref(std::exchange(playbin, nullptr));
    if (audioSink)
        gst_object_unref(std::exchange(audioSink, nullptr));
}

void Pipeline::useAudioSink(GstElement *sink, OutputFormat format)
{
    if (audioSink)
        gst_object_unref(audioSink);
    audioSink = GST_ELEMENT(gst_object_ref(sink));
    outputFormat = format;
    // playbin keeps its own reference.
    GstElement *output = withOutputFormat(sink, format);
    g_object_set(playbin, "audio-sink", output, nullptr);
    gst_object_unref(output);
}

void Pipeline::build()
{
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        GstOwned<GError> owned(error);
        initError = QStringLiteral("GStreamer could not be started: %1")
                        .arg(QString::fromUtf8(error ? error->message : "unknown error"));
        return;
    }
    gst_pb_utils_init();
    excludeUnsafeVideoSinks();
    preloadPlugins();
    registerWavSampleSource();

    playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        initError = QStringLiteral("GStreamer's playbin is missing: install gstreamer1.0-plugins-base");
        return;
    }
    gst_object_ref_sink(playbin);
    // Sound and picture only: no subtitles, no software volume or colour
    // balance in the way.
    g_object_set(playbin, "flags", kPlayFlagAudio | kPlayFlagVideo, nullptr);
    fixElementsAsAdded(playbin, &pushWav);
    try {
        if (!sinks.audio.isEmpty())
            useAudioSink(fader.wrap(sinkFromDescription(sinks.audio), 0), OutputFormat::Integer16);
        // Left unset, playbin makes its own autovideosink only for a file
        // with a picture; a preset one is readied at every open, which
        // cost a sound file about 150 ms between files.
        if (!sinks.video.isEmpty())
            g_object_set(playbin, "video-sink", sinkFromDescription(sinks.video), nullptr);
    } catch (const PlayerError &e) {
        initError = e.message();
    }
    g_signal_connect(playbin, "about-to-finish", G_CALLBACK(&Pipeline::onAboutToFinish), this);
    bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, &Pipeline::onBusMessage, this, nullptr);
    postedErrors = std::make_unique<PostedErrorLog>(playbin);
}

void Pipeline::useVideoOutput(VideoOutput *output)
{
    if (!playbin || !sinks.video.isEmpty() || !output)
        return;
    if (GstElement *sink = makePictureSink(output)) {
        g_object_set(playbin, "video-sink", sink, nullptr);
        gst_object_unref(sink);
    }
}

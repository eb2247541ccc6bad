/*
 * Builds one pipeline from a launch description, runs it until the muxer's file is finished, and
 * throws when it cannot be built or does not reach its end. Picture and tone are generated with
 * the same buffer count, so both streams end together.
 */
#include "AviWriter.h"

#include "FileNames.h"

#include <gst/gst.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace testmedia {

void writeAvi(const QString &path, int durationMs)
{
    gst_init(nullptr, nullptr);
    constexpr int kFramesPerSecond = 10;
    constexpr int kAudioRate = 22050;
    // 22050 / 10 gives 2205 samples, so one audio buffer lasts exactly one picture frame.
    constexpr int kSamplesPerBuffer = kAudioRate / kFramesPerSecond;
    // Rounds down to whole frames: 1550 ms gives 15 buffers, 1.5 s. Below 100 ms one frame is
    // still written.
    const int buffers = std::max(1, durationMs * kFramesPerSecond / 1000);
    const QByteArray description =
        QStringLiteral("videotestsrc num-buffers=%1 ! video/x-raw,width=64,height=48,framerate=%2/1 ! jpegenc ! "
                       "avimux name=mux ! filesink name=out "
                       "audiotestsrc num-buffers=%1 samplesperbuffer=%3 freq=440 ! "
                       "audio/x-raw,format=S16LE,rate=%4,channels=1 ! mux.")
            .arg(buffers)
            .arg(kFramesPerSecond)
            .arg(kSamplesPerBuffer)
            .arg(kAudioRate)
            .toUtf8();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("cannot build the AVI writer: " + message);
    }
    // A pipeline can come back together with an error, which is freed here too.
    g_clear_error(&error);
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // Set as a property, so spaces or quotes in the path never meet the launch syntax.
    g_object_set(out, "location", toFileSystem(path).constData(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // Null after 30 s without either message, which counts as a failure below.
    GstMessage *message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // An element must be back in NULL before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok)
        throw std::runtime_error("cannot write the AVI " + path.toStdString());
}

} // namespace testmedia

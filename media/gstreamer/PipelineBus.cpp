// The bus bridge: what streaming threads post reaches the engine's thread
// as events, stamped with the generation of the file they belong to.

#include "Pipeline.h"

#include <gst/pbutils/pbutils.h>

#include "PipelineShared.h"
#include "EngineLog.h"
#include "FileChecks.h"
#include "SinkErrors.h"

using namespace pipeline;

// Runs on whichever thread posts. The messages the device reacts to become
// bus events; nothing stays on the bus, and a task posted to the engine's
// thread handles them there.
GstBusSyncReply Pipeline::onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto *self = static_cast<Pipeline *>(data);
    const bool wanted = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS ||
                        GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ||
                        GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE ||
                        (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_START &&
                         GST_MESSAGE_SRC(message) == GST_OBJECT(self->playbin)) ||
                        (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && gst_is_missing_plugin_message(message));
    if (wanted) {
        self->busEvents.post(self->generation.load(), message);
        self->post([self] { self->takeBusEvents(); });
    }
    // A dropped message is the handler's to free: left alone, every state
    // change of every file stayed in memory (about 120 kB a file).
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Runs on a streaming thread once playbin has read the open file.
void Pipeline::onAboutToFinish(GstElement *playbin, gpointer data)
{
    auto *self = static_cast<Pipeline *>(data);
    qCDebug(engineLog) << "about-to-finish: asked";
    const QByteArray path = self->handOver.ask();
    qCDebug(engineLog) << "about-to-finish: answered" << path;
    // The engine's thread set nextFile before it answered.
    const std::shared_ptr<const PlayableFile> next = self->nextFile;
    if (path.isEmpty() || !next || next->path != path)
        return;
    self->post([self] { self->apply(EngineEvent::HandOverTaken); });
    self->pushWav = next->pushWav;
    g_object_set(playbin, "uri", next->uri.constData(), nullptr);
}

void Pipeline::takeBusEvents()
{
    if (handleWaitingEvents() && state.endToReport && endListener)
        endListener();
}

bool Pipeline::handleWaitingEvents()
{
    bool ended = false;
    for (BusEvents::Event &event : busEvents.takeAll())
        if (event.generation == generation.load())
            ended = handle(event.message.get()) || ended;
    return ended;
}

bool Pipeline::handle(GstMessage *message)
{
    if (state.phase == PipelinePhase::Closed)
        return false;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STREAM_START:
        // The open file's own start is handled while it opens; a later one
        // is the file handed over, reaching the sinks.
        return join();
    case GST_MESSAGE_EOS:
        return apply(EngineEvent::EndOfStream);
    case GST_MESSAGE_ERROR:
        // The first error tells what happened; those it causes upstream
        // ("Internal data stream error.") may still be waiting.
        if (state.phase == PipelinePhase::Ended || state.phase == PipelinePhase::Failed)
            return false;
        // Closing the picture window ends the file quietly, as if it had
        // played to its end, and the run goes on.
        if (!isPictureWindowClosed(message)) {
            const bool soundOutput = isFromAudioSink(message, playbin);
            playbackError = PlaybackError{soundOutput ? soundOutputLostText(message) : errorText(message), soundOutput};
        }
        // READY drops the follow-up errors and stops the streaming threads.
        return apply(EngineEvent::Error);
    default:
        // Preroll's messages, left over once the file is open.
        return false;
    }
}

void Pipeline::announceEndLater()
{
    const std::uint64_t stamp = generation.load();
    post([this, stamp] {
        if (stamp == generation.load() && state.endToReport && endListener)
            endListener();
    });
}

QString Pipeline::errorText(GstMessage *message) const
{
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    GstOwned<GError> ownedError(error);
    GstOwned<gchar> ownedDebug(debug);
    if (!error || !error->message || !*error->message)
        return QStringLiteral("Unknown error code");
    return withFileName(QString::fromUtf8(error->message), name);
}

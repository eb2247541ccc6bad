#include "SinkErrors.h"

#include "GstOwned.h"

#include <cstring>

namespace {

// The element's class names it a sink of this kind ("Sink/Video").
bool isSinkOf(GstObject *source, const char *kind)
{
    if (!source || !GST_IS_ELEMENT(source))
        return false;
    const gchar *klass = gst_element_get_metadata(GST_ELEMENT(source), GST_ELEMENT_METADATA_KLASS);
    return klass && std::strstr(klass, "Sink") && std::strstr(klass, kind);
}

} // namespace

bool isFromAudioSink(GstMessage *error, GstElement *playbin)
{
    GstElement *sink = nullptr;
    g_object_get(playbin, "audio-sink", &sink, nullptr);
    if (!sink)
        return false;
    GstObject *source = GST_MESSAGE_SRC(error);
    const bool within = source && (source == GST_OBJECT(sink) || gst_object_has_as_ancestor(source, GST_OBJECT(sink)));
    gst_object_unref(sink);
    return within && isSinkOf(source, "Audio");
}

// A resource that has gone, from a video sink: its window.
bool isPictureWindowClosed(GstMessage *error)
{
    GError *parsed = nullptr;
    gst_message_parse_error(error, &parsed, nullptr);
    GstOwned<GError> owned(parsed);
    return parsed && g_error_matches(parsed, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND) &&
           isSinkOf(GST_MESSAGE_SRC(error), "Video");
}

// The desktop sink words its errors as "<call> failed: <reason>" or
// "<what>: <reason>", the reason being the server's (pa_strerror's); the
// call is the sink's business, not the user's.
QString soundOutputLostText(GstMessage *error)
{
    GError *parsed = nullptr;
    gst_message_parse_error(error, &parsed, nullptr);
    GstOwned<GError> owned(parsed);
    QString reason = parsed && parsed->message ? QString::fromUtf8(parsed->message).trimmed() : QString();
    const qsizetype colon = reason.lastIndexOf(QStringLiteral(": "));
    if (colon >= 0)
        reason = reason.mid(colon + 2).trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    if (reason.isEmpty())
        return QStringLiteral("The sound output was lost");
    return QStringLiteral("The sound output was lost (%1)").arg(reason);
}

#include "GstMediaDevice.h"

#include "FileNames.h"
#include "FileChecks.h"
#include "PlayerError.h"

#include <QFileInfo>
#include <QObject>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;
// How long an end notice waits for its message to reach the bus.
constexpr gint64 kNoticeOvertakeGraceUs = 100 * 1000;
// How often preroll looks for an error that never reached the bus, and how
// long such an error is given to arrive there first.
constexpr GstClockTime kLostErrorPoll = 50 * GST_MSECOND;
constexpr gint64 kLostErrorGraceUs = 100 * 1000;
// Pausing and stopping wait for the sinks; a sink that never answers must not
// freeze the window.
constexpr GstClockTime kStateChangeTimeout = 2 * GST_SECOND;
constexpr const char *kSoundFontPackage = "timgm6mb-soundfont";

// playbin's own flag values (GstPlayFlags is not in a public header).
constexpr unsigned kPlayFlagVideo = 1u << 0;
constexpr unsigned kPlayFlagAudio = 1u << 1;

// The sinks tried in turn when none is given. autoaudiosink is not among
// them: with no sound server it falls back to a fake sink and "plays" in
// silence, where these report that they cannot open their output.
constexpr const char *kDesktopAudioSinks[] = {"pulsesink", "alsasink"};

struct GstFree {
    void operator()(gchar *text) const { g_free(text); }
    void operator()(GError *error) const { g_error_free(error); }
    void operator()(GstMessage *message) const { gst_message_unref(message); }
};
template <typename T> using GstOwned = std::unique_ptr<T, GstFree>;

std::int32_t clampToMs(gint64 ns)
{
    const gint64 ms = ns / GST_MSECOND;
    return std::int32_t(std::clamp<gint64>(ms, 0, INT32_MAX));
}

// A name as a person reads it: stray bytes show as U+FFFD.
QString displayName(const QByteArray &fileSystemPath)
{
    return QString::fromUtf8(fileSystemPath);
}

QString withFileName(const QString &message, const QString &name)
{
    if (message.contains(name))
        return message;
    return name + QStringLiteral(": ") + message;
}

// GStreamer 1.22's wavparse, when it pulls from the file, reads a file whose
// odd-length data chunk ends the file (followed only by its pad byte) as
// empty and ends at once. Pushed the same bytes it plays them whole, so it is
// told that upstream can only push.
GstPadProbeReturn offerPushModeOnly(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_SCHEDULING)
        return GST_PAD_PROBE_OK;
    gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEEKABLE, 1, -1, 0);
    gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
    return GST_PAD_PROBE_HANDLED;
}

// GStreamer 1.22's RIFF code takes the bytes of sound in an ADPCM block for
// its samples, so wavparse stamps mono ADPCM at about twice its true byte
// rate. The decoders take up each input buffer's stamp by default; with an
// unbounded tolerance they stamp from the samples they decode, which holds
// whatever the container, so the sound plays whole at its own speed.
constexpr const char *kAdpcmDecoders[] = {"adpcmdec", "avdec_adpcm_ima_wav", "avdec_adpcm_ms"};

void stampFromSampleCount(GstElement *decoder)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "tolerance"))
        g_object_set(decoder, "tolerance", gint64(G_MAXINT64), nullptr);
}

void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const char *factoryName = GST_OBJECT_NAME(factory);
    if (std::any_of(std::begin(kAdpcmDecoders), std::end(kAdpcmDecoders),
                    [&](const char *name) { return std::strcmp(factoryName, name) == 0; })) {
        stampFromSampleCount(element);
        return;
    }
    if (std::strcmp(factoryName, "wavparse") != 0)
        return;
    GstPad *sink = gst_element_get_static_pad(element, "sink");
    if (!sink)
        return;
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PUSH),
                      offerPushModeOnly, nullptr, nullptr);
    gst_object_unref(sink);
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
GstElement *openDesktopAudioSink()
{
    for (const char *name : kDesktopAudioSinks) {
        GstElement *sink = gst_element_factory_make(name, nullptr);
        if (!sink)
            continue;
        gst_object_ref_sink(sink);
        if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS)
            return sink;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    throw PlayerError(QStringLiteral("No sound output is available: no sound server or sound device could be opened"));
}

// Loading these now spares the first open the cost.
void preloadPlugins()
{
    for (const char *name : {"typefind", "wavparse", "audioconvert", "audioresample", "midiparse", "fluiddec",
                             "avidemux", "pulsesink", "autovideosink"}) {
        if (GstPluginFeature *feature = gst_registry_lookup_feature(gst_registry_get(), name)) {
            if (GstPluginFeature *loaded = gst_plugin_feature_load(feature))
                gst_object_unref(loaded);
            gst_object_unref(feature);
        }
    }
}

// Errors some bins never pass on. decodebin holds back the errors of an
// element it is still setting up and throws them away once that element
// reaches PAUSED; avidemux starts reading as it reaches PAUSED, so a broken
// header can fail inside that window, the error never reaches the bus and
// preroll waits for ever. And a stream whose format the sinks refuse (sound
// of 0 channels) fails in a queue's thread after the demuxer has finished,
// with nobody left to report it. A tracer sees both as they happen.
struct PostedErrors {
    GstObject *pipeline = nullptr;
    std::vector<std::pair<gint64, GstOwned<GstMessage>>> errors; // when posted, the error
};
std::mutex postedErrorsLock;
std::vector<PostedErrors *> postedErrorLogs;
constexpr size_t kMaxPostedErrors = 16;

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
    for (PostedErrors *log : postedErrorLogs) {
        if (log->pipeline != top || log->errors.size() >= kMaxPostedErrors)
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

bool isMidiCaps(const gchar *detail)
{
    return detail && (std::strstr(detail, "audio/midi") || std::strstr(detail, "audio/x-midi"));
}

} // namespace

struct GstMediaDevice::Pipeline {
    MediaSinks sinks;
    // Lives on the GUI thread: end notices from streaming threads are queued
    // to it.
    QObject notifier;
    GstElement *playbin = nullptr;
    GstBus *bus = nullptr;
    std::optional<QString> initError;
    PostedErrors postedErrors;

    // Each opened file gets its own number; a notice queued for an earlier
    // one is dropped.
    std::atomic<quint64> generation{0};

    bool fileOpen = false;
    QString name;
    // What the user asked for. GStreamer holds both "stopped" and "paused"
    // in PAUSED, so the pipeline's state cannot tell them apart.
    MediaMode requested = MediaMode::NotReady;
    // The position is at the length, after an end or a playback error.
    bool atEnd = false;
    bool ended = false;
    bool endNoticePending = false;
    // An error stopped the pipeline; play starts it afresh from the start.
    bool broken = false;
    std::optional<QString> playbackError;
    std::int32_t lengthMs = -1;
    std::int32_t lastPositionMs = 0;
    std::function<void()> endListener;

    explicit Pipeline(MediaSinks s) : sinks(std::move(s)) {}

    ~Pipeline()
    {
        if (!playbin)
            return;
        gst_element_set_state(playbin, GST_STATE_NULL);
        {
            const std::lock_guard guard(postedErrorsLock);
            std::erase(postedErrorLogs, &postedErrors);
            postedErrors.errors.clear();
        }
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(playbin);
    }

    void build()
    {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            GstOwned<GError> owned(error);
            initError = QStringLiteral("GStreamer could not be started: %1")
                            .arg(QString::fromUtf8(error ? error->message : "unknown error"));
            return;
        }
        gst_pb_utils_init();
        // Video sinks autovideosink must never pick for a desktop window: with
        // no display, DirectFB's crashes the process, the GTK ones wait for a
        // GTK main loop for ever, and KMS's takes over the console.
        for (const char *name : {"dfbvideosink", "gtkwaylandsink", "gtksink", "gtkglsink", "kmssink"}) {
            if (GstPluginFeature *sink = gst_registry_lookup_feature(gst_registry_get(), name)) {
                gst_plugin_feature_set_rank(sink, GST_RANK_NONE);
                gst_object_unref(sink);
            }
        }
        preloadPlugins();

        playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin) {
            initError = QStringLiteral("GStreamer's playbin is missing: install gstreamer1.0-plugins-base");
            return;
        }
        gst_object_ref_sink(playbin);
        // Sound and picture only: no subtitles, no software volume or colour
        // balance in the way.
        g_object_set(playbin, "flags", kPlayFlagAudio | kPlayFlagVideo, nullptr);
        g_signal_connect(playbin, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
        try {
            if (!sinks.audio.isEmpty())
                g_object_set(playbin, "audio-sink", sinkFromDescription(sinks.audio), nullptr);
            // Left unset, playbin makes its own autovideosink only for a file
            // with a picture; a preset one is readied at every open, which
            // cost a sound file about 150 ms between files.
            if (!sinks.video.isEmpty())
                g_object_set(playbin, "video-sink", sinkFromDescription(sinks.video), nullptr);
        } catch (const PlayerError &e) {
            initError = e.message();
        }
        bus = gst_element_get_bus(playbin);
        gst_bus_set_sync_handler(bus, &Pipeline::onBusMessage, this, nullptr);
        watchPostedErrors();
        const std::lock_guard guard(postedErrorsLock);
        postedErrors.pipeline = GST_OBJECT(playbin);
        postedErrorLogs.push_back(&postedErrors);
    }

    void forgetPostedErrors()
    {
        const std::lock_guard guard(postedErrorsLock);
        postedErrors.errors.clear();
    }

    // An error posted a while ago by an element that is still in the
    // pipeline and no longer being set up (decodebin locks an element's
    // state while it tries it, and removes it if it fails): a bin dropped it.
    GstOwned<GstMessage> lostError()
    {
        std::vector<GstOwned<GstMessage>> candidates;
        const gint64 postedBefore = g_get_monotonic_time() - kLostErrorGraceUs;
        {
            const std::lock_guard guard(postedErrorsLock);
            for (const auto &[when, message] : postedErrors.errors)
                if (when <= postedBefore)
                    candidates.emplace_back(gst_message_ref(message.get()));
        }
        for (GstOwned<GstMessage> &message : candidates) {
            GstObject *source = GST_MESSAGE_SRC(message.get());
            if (source && GST_IS_ELEMENT(source) && !gst_element_is_locked_state(GST_ELEMENT(source)) &&
                topmostAncestor(source) == GST_OBJECT(playbin))
                return std::move(message);
        }
        return {};
    }

    // Runs on whichever thread posts. Only what the device reacts to stays on
    // the bus; an end or error also queues a notice to the GUI thread, which
    // works whatever event dispatcher Qt runs.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<Pipeline *>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_ERROR: {
            const quint64 stamp = self->generation.load();
            QMetaObject::invokeMethod(
                &self->notifier, [self, stamp] { self->deliverEndNotice(stamp); }, Qt::QueuedConnection);
            return GST_BUS_PASS;
        }
        case GST_MESSAGE_ASYNC_DONE:
            return GST_BUS_PASS;
        case GST_MESSAGE_ELEMENT:
            if (gst_is_missing_plugin_message(message))
                return GST_BUS_PASS;
            break;
        default:
            break;
        }
        // A dropped message is the handler's to free: left alone, every state
        // change of every file stayed in memory (about 120 kB a file).
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void deliverEndNotice(quint64 stamp)
    {
        if (stamp != generation.load())
            return;
        drainBus();
        // The notice is queued from the sync handler, before the bus queues
        // its message, so it can arrive first; the message follows at once.
        const gint64 deadline = g_get_monotonic_time() + kNoticeOvertakeGraceUs;
        while (!endNoticePending && fileOpen && !atEnd) {
            const gint64 left = deadline - g_get_monotonic_time();
            if (left <= 0)
                break;
            GstOwned<GstMessage> message{gst_bus_timed_pop(bus, GstClockTime(left) * GST_USECOND)};
            if (!message)
                break;
            handle(message.get());
        }
        if (!endNoticePending)
            return;
        endNoticePending = false;
        if (endListener)
            endListener();
    }

    void drainBus()
    {
        if (!bus)
            return;
        while (GstOwned<GstMessage> message{gst_bus_pop(bus)})
            handle(message.get());
    }

    void handle(GstMessage *message)
    {
        if (!fileOpen)
            return;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            gst_element_set_state(playbin, GST_STATE_PAUSED);
            endPlayback();
            break;
        case GST_MESSAGE_ERROR:
            playbackError = errorText(message);
            // READY drops the follow-up errors and stops the streaming threads.
            gst_element_set_state(playbin, GST_STATE_READY);
            broken = true;
            endPlayback();
            break;
        default:
            break;
        }
    }

    void endPlayback()
    {
        if (lengthMs < 0)
            lengthMs = lastPositionMs;
        atEnd = true;
        ended = true;
        endNoticePending = true;
        requested = MediaMode::Stopped;
    }

    QString errorText(GstMessage *message) const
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

    void flushBus()
    {
        gst_bus_set_flushing(bus, TRUE);
        gst_bus_set_flushing(bus, FALSE);
    }

    // Shuts the pipeline and raises; used while opening.
    [[noreturn]] void failOpen(const QString &message)
    {
        gst_element_set_state(playbin, GST_STATE_NULL);
        flushBus();
        forgetPostedErrors();
        throw PlayerError(message);
    }

    void waitForPreroll()
    {
        GstOwned<gchar> missingDetail;
        GstOwned<gchar> missingDescription;
        auto failOn = [&](GstMessage *error) {
            if (isMidiCaps(missingDetail.get()))
                failOpen(QStringLiteral("%1: No General MIDI soundfont is installed, so MIDI cannot be played. "
                                        "Install the package %2.")
                             .arg(name, QString::fromLatin1(kSoundFontPackage)));
            if (missingDescription)
                failOpen(QStringLiteral("%1 (%2)").arg(errorText(error), QString::fromUtf8(missingDescription.get())));
            failOpen(errorText(error));
        };
        const gint64 deadline = g_get_monotonic_time() + gint64(kPrerollTimeout / GST_USECOND);
        for (;;) {
            const gint64 left = deadline - g_get_monotonic_time();
            if (left <= 0)
                failOpen(QStringLiteral("%1: The file did not open within %2 seconds")
                             .arg(name)
                             .arg(kPrerollTimeout / GST_SECOND));
            GstOwned<GstMessage> message{gst_bus_timed_pop_filtered(
                bus, std::min(GstClockTime(left) * GST_USECOND, kLostErrorPoll),
                GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ELEMENT))};
            if (!message) {
                if (GstOwned<GstMessage> lost = lostError())
                    failOn(lost.get());
                continue;
            }
            switch (GST_MESSAGE_TYPE(message.get())) {
            case GST_MESSAGE_ASYNC_DONE:
                if (GST_MESSAGE_SRC(message.get()) == GST_OBJECT(playbin))
                    return;
                break;
            case GST_MESSAGE_ELEMENT:
                if (gst_is_missing_plugin_message(message.get()) && !missingDetail) {
                    missingDetail.reset(gst_missing_plugin_message_get_installer_detail(message.get()));
                    missingDescription.reset(gst_missing_plugin_message_get_description(message.get()));
                }
                break;
            case GST_MESSAGE_ERROR:
                failOn(message.get());
            default:
                break;
            }
        }
    }

    void requireSomethingToPlay()
    {
        gint streams = 0;
        gint audio = 0;
        gint video = 0;
        g_object_get(playbin, "n-audio", &audio, "n-video", &video, nullptr);
        streams = audio + video;
        gint64 duration = -1;
        const bool known = gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration);
        if (streams == 0 || (known && duration <= 0))
            failOpen(QStringLiteral("%1: The file holds no sound or picture that can be played").arg(name));
        lengthMs = known ? clampToMs(duration) : -1;
    }

    void open(const QString &path)
    {
        close();
        if (!playbin && !initError)
            build();
        if (initError)
            throw PlayerError(*initError);

        const QByteArray fileSystemPath = toFileSystem(path);
        name = displayName(fileSystemPath);
        requireReadableFile(fileSystemPath, name);
        requireWholeMidiChunks(fileSystemPath, name);
        GError *error = nullptr;
        GstOwned<gchar> uri(gst_filename_to_uri(fileSystemPath.constData(), &error));
        GstOwned<GError> ownedError(error);
        if (!uri)
            throw PlayerError(withFileName(QString::fromUtf8(error ? error->message : "Unknown error code"), name));
        if (sinks.audio.isEmpty()) {
            // playbin keeps its own reference.
            GstElement *sink = openDesktopAudioSink();
            g_object_set(playbin, "audio-sink", sink, nullptr);
            gst_object_unref(sink);
        }

        generation.fetch_add(1);
        forgetPostedErrors();
        g_object_set(playbin, "uri", uri.get(), nullptr);
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        waitForPreroll();
        requireSomethingToPlay();
        if (const std::optional<std::int64_t> adpcmLength = adpcmWavLengthMs(fileSystemPath))
            lengthMs = std::int32_t(std::clamp<std::int64_t>(*adpcmLength, 0, INT32_MAX));
        fileOpen = true;
        requested = MediaMode::Stopped;
    }

    void close()
    {
        if (!playbin)
            return;
        generation.fetch_add(1);
        if (fileOpen || GST_STATE(playbin) != GST_STATE_NULL)
            gst_element_set_state(playbin, GST_STATE_NULL);
        flushBus();
        forgetPostedErrors();
        fileOpen = false;
        requested = MediaMode::NotReady;
        atEnd = ended = endNoticePending = broken = false;
        playbackError.reset();
        lengthMs = -1;
        lastPositionMs = 0;
    }

    void requireOpen() const
    {
        if (!fileOpen)
            throw PlayerError(QString::fromLatin1(kNoDeviceOpen));
    }

    void waitForState()
    {
        gst_element_get_state(playbin, nullptr, nullptr, kStateChangeTimeout);
    }

    void startPlaying()
    {
        if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            if (GstOwned<GstMessage> message{gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)}) {
                gst_element_set_state(playbin, GST_STATE_READY);
                broken = true;
                throw PlayerError(errorText(message.get()));
            }
            throw PlayerError(QStringLiteral("Unknown error code"));
        }
        requested = MediaMode::Playing;
    }

    void play()
    {
        requireOpen();
        drainBus();
        ended = endNoticePending = false;
        if (broken) {
            // From READY, PLAYING starts at the beginning.
            broken = false;
            atEnd = false;
            lastPositionMs = 0;
        } else if (atEnd || (lengthMs > 0 && position() >= lengthMs)) {
            gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
            atEnd = false;
            lastPositionMs = 0;
        }
        startPlaying();
    }

    void pause()
    {
        requireOpen();
        drainBus();
        if (requested == MediaMode::Playing) {
            gst_element_set_state(playbin, GST_STATE_PAUSED);
            waitForState();
            requested = MediaMode::Paused;
        } else if (requested == MediaMode::Paused) {
            if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
                play();
            else
                requested = MediaMode::Playing;
        }
    }

    void stop()
    {
        requireOpen();
        drainBus();
        if (!broken) {
            gst_element_set_state(playbin, GST_STATE_PAUSED);
            waitForState();
        }
        ended = endNoticePending = false;
        requested = MediaMode::Stopped;
    }

    std::int32_t position()
    {
        if (atEnd)
            return std::max(lengthMs, 0);
        gint64 ns = 0;
        if (!broken && gst_element_query_position(playbin, GST_FORMAT_TIME, &ns))
            lastPositionMs = lengthMs > 0 ? std::min(clampToMs(ns), lengthMs) : clampToMs(ns);
        return lastPositionMs;
    }

    std::int32_t length()
    {
        requireOpen();
        if (lengthMs < 0) {
            gint64 ns = 0;
            if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns))
                lengthMs = clampToMs(ns);
        }
        return std::max(lengthMs, 0);
    }
};

GstMediaDevice::GstMediaDevice(MediaSinks sinks) : pipeline(std::make_unique<Pipeline>(std::move(sinks))) {}

GstMediaDevice::~GstMediaDevice()
{
    pipeline->close();
}

void GstMediaDevice::warmUp()
{
    if (!pipeline->playbin && !pipeline->initError)
        pipeline->build();
}

void GstMediaDevice::open(const QString &path)
{
    pipeline->open(path);
}

void GstMediaDevice::close()
{
    pipeline->close();
}

bool GstMediaDevice::isOpen() const
{
    return pipeline->fileOpen;
}

void GstMediaDevice::play()
{
    pipeline->play();
}

void GstMediaDevice::pause()
{
    pipeline->pause();
}

void GstMediaDevice::stop()
{
    pipeline->stop();
}

MediaMode GstMediaDevice::mode()
{
    pipeline->drainBus();
    return pipeline->fileOpen ? pipeline->requested : MediaMode::NotReady;
}

std::int32_t GstMediaDevice::positionMs()
{
    pipeline->drainBus();
    return pipeline->fileOpen ? pipeline->position() : 0;
}

std::int32_t GstMediaDevice::lengthMs()
{
    pipeline->drainBus();
    return pipeline->length();
}

bool GstMediaDevice::hasEnded()
{
    pipeline->drainBus();
    return pipeline->ended;
}

std::optional<QString> GstMediaDevice::takePlaybackError()
{
    pipeline->drainBus();
    return std::exchange(pipeline->playbackError, std::nullopt);
}

void GstMediaDevice::setEndListener(std::function<void()> listener)
{
    pipeline->endListener = std::move(listener);
}

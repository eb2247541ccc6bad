#include "Pipeline.h"

#include "Adoption.h"
#include "ElementFixes.h"
#include "FileGate.h"
#include "FileNames.h"
#include "MidiRendering.h"
#include "PlayerError.h"
#include "PluginPreload.h"
#include "SinkErrors.h"
#include "Sinks.h"
#include "VideoFrames.h"

#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;
// How often preroll looks for an error that never reached the bus.
constexpr gint64 kLostErrorPollUs = 50 * 1000;
// A file asked for its follower this long before it prerolled never will.
constexpr gint64 kDrainedUnprerolledUs = 250 * 1000;
// Pausing and stopping wait for the sinks; a sink that never answers must not
// freeze the window.
constexpr GstClockTime kStateChangeTimeout = 2 * GST_SECOND;
constexpr const char *kSoundFontPackage = "timgm6mb-soundfont";
// How long before the end the next file is handed over: late enough that a
// user's change of mind until then counts, early enough for the next file
// to be read and ready (a MIDI file takes the longest, under 100 ms) with a
// tick (100 ms) to spare.
constexpr std::int32_t kHandOverBeforeEndMs = 400;
// The sound server's position runs ahead of what its output plays by the
// server's own latency (measured through a recorded null sink: 35-45 ms), so
// a fade is heard that much after the position passed it. A sink the device
// is given (the tests' fakesink) renders at its position.
constexpr gulong kServerOutputUs = 60 * 1000;

// playbin's own flag values (GstPlayFlags is not in a public header).
constexpr unsigned kPlayFlagVideo = 1u << 0;
constexpr unsigned kPlayFlagAudio = 1u << 1;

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

bool isMidiCaps(const gchar *detail)
{
    return detail && (std::strstr(detail, "audio/midi") || std::strstr(detail, "audio/x-midi"));
}

} // namespace

Pipeline::Pipeline(MediaSinks s) : sinks(std::move(s)) {}

Pipeline::~Pipeline()
{
    if (!playbin)
        return;
    handOver.withdraw();
    gst_element_set_state(playbin, GST_STATE_NULL);
    postedErrors.reset();
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(playbin);
    if (audioSink)
        gst_object_unref(audioSink);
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

// Runs on whichever thread posts. The messages the device reacts to become
// bus events; nothing stays on the bus, and a queued call wakes the GUI
// thread, which works whatever event dispatcher Qt runs.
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
        QMetaObject::invokeMethod(&self->notifier, [self] { self->takeBusEvents(); }, Qt::QueuedConnection);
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
    const QByteArray path = self->handOver.ask();
    // The GUI thread set nextFile before it answered.
    const std::shared_ptr<const PlayableFile> next = self->nextFile;
    if (path.isEmpty() || !next || next->path != path)
        return;
    self->pushWav = next->pushWav;
    g_object_set(playbin, "uri", next->uri.constData(), nullptr);
}

void Pipeline::takeBusEvents()
{
    if (handleWaitingEvents() && endToReport && endListener)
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
    if (phase == PipelinePhase::Closed)
        return false;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STREAM_START:
        // The open file's own start is handled while it opens; a later one
        // is the file handed over, reaching the sinks.
        if (phase != PipelinePhase::Live || handOver.taken().isEmpty())
            return false;
        join();
        return true;
    case GST_MESSAGE_EOS:
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        reachEnd(PipelinePhase::Ended);
        return true;
    case GST_MESSAGE_ERROR:
        // The first error tells what happened; those it causes upstream
        // ("Internal data stream error.") may still be waiting.
        if (phase == PipelinePhase::Ended || phase == PipelinePhase::Failed)
            return false;
        // Closing the picture window ends the file quietly, as if it had
        // played to its end, and the run goes on.
        if (!isPictureWindowClosed(message))
            playbackError = PlaybackError{errorText(message), isFromAudioSink(message, playbin)};
        // READY drops the follow-up errors and stops the streaming threads.
        haltStreaming();
        reachEnd(PipelinePhase::Failed);
        return true;
    default:
        // Preroll's messages, left over once the file is open.
        return false;
    }
}

void Pipeline::reachEnd(PipelinePhase end)
{
    if (knownLengthMs < 0)
        knownLengthMs = lastPositionMs;
    phase = end;
    endToReport = true;
}

void Pipeline::join()
{
    runningPath = handOver.taken();
    reachEnd(PipelinePhase::HandedOver);
    // The window no longer wants what was taken (the list was reloaded or
    // moved since): it must not play on until an open asks for something
    // else.
    if (runningPath != handOver.prepared())
        restOnOwnFile();
}

void Pipeline::restOnOwnFile()
{
    handOver.withdraw();
    holdOwnFileInReady();
    handOver.begin();
    runningPath.clear();
    phase = PipelinePhase::EndedAtRest;
}

void Pipeline::holdOwnFileInReady()
{
    gst_element_set_state(playbin, GST_STATE_READY);
    pushWav = openFile->pushWav;
    g_object_set(playbin, "uri", openUri.constData(), nullptr);
    // What the other file posted is old news.
    generation.fetch_add(1);
    busEvents.clear();
}

void Pipeline::adopt(const QByteArray &fileSystemPath)
{
    // The file was vouched for when it was handed over.
    if (nextFile && nextFile->path == fileSystemPath)
        openFile = nextFile;
    openPath = fileSystemPath;
    openUri = openFile->uri;
    name = displayName(fileSystemPath);
    playsMidi = openFile->kind == PlayableFile::Kind::Midi;
    runningPath.clear();
    handOver.begin();
    endToReport = false;
    playbackError.reset();
    knownLengthMs = -1;
    if (const std::optional<std::int64_t> adpcmLength = openFile->lengthMs)
        knownLengthMs = std::int32_t(std::clamp<std::int64_t>(*adpcmLength, 0, INT32_MAX));
    lastPositionMs = 0;
    phase = PipelinePhase::Live;
    wish = UserWish::Stopped;
}

void Pipeline::prepareNext(const QString &path)
{
    const QByteArray next = path.isEmpty() ? QByteArray() : toFileSystem(path);
    measureMidiLoudnessAhead(next);
    handOver.prepare(next);
    if (phase != PipelinePhase::Live || !handOver.waitsForAnswer())
        return;
    if (earliestEndMs() - lastPositionMs > kHandOverBeforeEndMs)
        return;
    // The same gate as open's: a file it refuses takes the ordinary way,
    // where its open shows why.
    std::shared_ptr<const PlayableFile> file;
    if (wish == UserWish::Playing && !hasVideo && outputFormat != OutputFormat::AsTheFile && !next.isEmpty()) {
        try {
            file = vouchForPlaying(next, displayName(next));
        } catch (const PlayerError &) {
        }
    }
    const bool follows = file && file->mayFollowWithoutGap();
    if (follows)
        nextFile = file;
    handOver.answer(follows ? next : QByteArray());
}

void Pipeline::announceEndLater()
{
    const std::uint64_t stamp = generation.load();
    QMetaObject::invokeMethod(
        &notifier,
        [this, stamp] {
            if (stamp == generation.load() && endToReport && endListener)
                endListener();
        },
        Qt::QueuedConnection);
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

// Shuts the pipeline and raises; used while opening.
void Pipeline::failOpen(const QString &message, bool soundOutput)
{
    // A short file's question may already wait (prerolled, it was read
    // whole); NULL waits for the thread that asks it.
    handOver.withdraw();
    gst_element_set_state(playbin, GST_STATE_NULL);
    busEvents.clear();
    postedErrors->forget();
    if (soundOutput)
        throw SoundOutputError(message);
    throw PlayerError(message);
}

void Pipeline::waitForPreroll()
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
        failOpen(errorText(error), isFromAudioSink(error, playbin));
    };
    const gint64 deadline = g_get_monotonic_time() + gint64(kPrerollTimeout / GST_USECOND);
    gint64 askedAt = 0;
    for (;;) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            failOpen(QStringLiteral("%1: The file did not open within %2 seconds")
                         .arg(name)
                         .arg(kPrerollTimeout / GST_SECOND));
        GstOwned<GstMessage> message =
            busEvents.takeFirst(GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ELEMENT),
                                generation.load(), std::min(left, kLostErrorPollUs));
        if (!message) {
            if (GstOwned<GstMessage> lost = postedErrors->lostError())
                failOn(lost.get());
            // Asked what follows and still not prerolled: the file was read
            // to its end with nothing for the sinks, and the question holds
            // back the end they wait for. Nothing follows such a file.
            if (!handOver.waitsForAnswer())
                askedAt = 0;
            else if (!askedAt)
                askedAt = g_get_monotonic_time();
            else if (g_get_monotonic_time() - askedAt > kDrainedUnprerolledUs)
                handOver.answer({});
            continue;
        }
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message.get()) == GST_OBJECT(playbin))
                return;
            break;
        case GST_MESSAGE_ELEMENT:
            if (!missingDetail) {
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

void Pipeline::requireSomethingToPlay()
{
    gint audio = 0;
    gint video = 0;
    g_object_get(playbin, "n-audio", &audio, "n-video", &video, nullptr);
    gint64 duration = -1;
    const bool known = gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration);
    hasVideo = video > 0;
    if (audio + video == 0 || (known && duration <= 0))
        failOpen(QStringLiteral("%1: The file holds no sound or picture that can be played").arg(name));
    knownLengthMs = known ? clampToMs(duration) : -1;
}

void Pipeline::open(const QString &path)
{
    // A hand-over that reached the sinks just now counts before the request.
    if (phase == PipelinePhase::Live && handleWaitingEvents())
        announceEndLater();
    if (adoptsRunningFile(phase, runningPath, toFileSystem(path))) {
        adopt(toFileSystem(path));
        return;
    }
    close();
    if (!built())
        build();
    if (initError)
        throw PlayerError(*initError);

    const QByteArray fileSystemPath = toFileSystem(path);
    name = displayName(fileSystemPath);
    const std::shared_ptr<const PlayableFile> file = vouchForPlaying(fileSystemPath, name);
    playsMidi = file->kind == PlayableFile::Kind::Midi;
    if (sinks.audio.isEmpty()) {
        // Each file opened afresh gets a stream of its own; its kind chooses
        // the format, which the files joined to it are converted to. No file
        // joins a video, whose sound goes as it is: converting a mono track
        // to stereo cost its thread and the sound server's more than all of
        // the rest of the sound.
        const bool video = file->kind == PlayableFile::Kind::Avi;
        useAudioSink(fader.wrap(openDesktopAudioSink(video ? MediaRole::Video : MediaRole::Music), kServerOutputUs),
                     video       ? OutputFormat::AsTheFile
                     : playsMidi ? OutputFormat::Float32
                                 : OutputFormat::Integer16);
    }

    generation.fetch_add(1);
    postedErrors->forget();
    handOver.begin();
    pushWav = file->pushWav;
    g_object_set(playbin, "uri", file->uri.constData(), nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    waitForPreroll();
    requireSomethingToPlay();
    openFile = file;
    openPath = fileSystemPath;
    openUri = file->uri;
    if (const std::optional<std::int64_t> adpcmLength = file->lengthMs)
        knownLengthMs = std::int32_t(std::clamp<std::int64_t>(*adpcmLength, 0, INT32_MAX));
    phase = PipelinePhase::Live;
    wish = UserWish::Stopped;
}

void Pipeline::close()
{
    if (!playbin)
        return;
    fadeOutIfPlaying();
    generation.fetch_add(1);
    handOver.withdraw();
    if (phase != PipelinePhase::Closed || GST_STATE(playbin) != GST_STATE_NULL)
        gst_element_set_state(playbin, GST_STATE_NULL);
    busEvents.clear();
    postedErrors->forget();
    phase = PipelinePhase::Closed;
    wish = UserWish::Stopped;
    endToReport = false;
    playbackError.reset();
    knownLengthMs = -1;
    lastPositionMs = 0;
    runningPath.clear();
}

void Pipeline::requireOpen() const
{
    if (phase == PipelinePhase::Closed)
        throw PlayerError(QString::fromLatin1(kNoDeviceOpen));
}

// Pausing holds the sinks, which then wait for data; near the end the last
// of it may sit behind the thread a hand-over holds, so that thread is let
// go first, and the file ends as it would without one.
void Pipeline::withdrawNearEnd()
{
    if (handOver.waitsForAnswer() && earliestEndMs() - positionMs() <= kHandOverBeforeEndMs)
        handOver.answer({});
}

void Pipeline::waitForState()
{
    gst_element_get_state(playbin, nullptr, nullptr, kStateChangeTimeout);
}

void Pipeline::fadeOutIfPlaying()
{
    if (phase == PipelinePhase::Live && wish == UserWish::Playing)
        fader.fadeOut(playbin);
}

// The sound server had been given more than was heard before the pause,
// faded to silence; a resume from where the fade began skips none of the
// file (the desktop sink drops the start of what follows a seek, so it goes
// back that much further).
void Pipeline::returnToFadeStart()
{
    const GstClockTime from = fader.fadedFrom();
    // A seek would silence the notes a MIDI file has sounding: it resumes
    // where its synthesiser stands, after what the fade silenced.
    if (playsMidi)
        fader.replaySilencedAtFadeIn();
    if (playsMidi || !GST_CLOCK_TIME_IS_VALID(from))
        return;
    const GstClockTime lost = sinks.audio.isEmpty() ? kDesktopSinkSeekLoss : 0;
    const GstClockTime to = from > lost ? from - lost : 0;
    // The seek waits for the thread a waiting question holds.
    handOver.withdraw();
    // Paused just before a join already handed over, the samples the fade
    // let pass at silence were this file's last ones, and the next file
    // already follows them in the pipeline, where a seek would throw it
    // away: the open file is held again from its start and the seek goes
    // into it. The next file is prepared afresh near the end, as for any.
    if (!handOver.taken().isEmpty())
        reloadOwnFile();
    gst_element_seek_simple(playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            gint64(to));
    handOver.begin();
    waitForState();
}

void Pipeline::reloadOwnFile()
{
    holdOwnFileInReady();
    postedErrors->forget();
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // A file gone bad meanwhile leaves the pipeline stopped, as a refused
    // start does; Play starts afresh.
    phase = PipelinePhase::Halted;
    waitForPreroll();
    phase = PipelinePhase::Live;
}

// READY waits for every streaming thread to leave its pad; one held in the
// hand-over's question (asked as soon as playbin has read a short file, long
// before the end) would never leave, and the window froze with the error
// unshown. A replay from READY asks the question afresh, from the open file
// even when the next one had been taken.
void Pipeline::haltStreaming()
{
    handOver.withdraw();
    gst_element_set_state(playbin, GST_STATE_READY);
    if (!handOver.taken().isEmpty()) {
        pushWav = openFile->pushWav;
        g_object_set(playbin, "uri", openUri.constData(), nullptr);
    }
    handOver.begin();
}

void Pipeline::startPlaying()
{
    fader.fadeInNext();
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (GstOwned<GstMessage> message = busEvents.takeFirst(GST_MESSAGE_ERROR, generation.load(), 0)) {
            haltStreaming();
            phase = PipelinePhase::Halted;
            throw PlayerError(errorText(message.get()));
        }
        throw PlayerError(QStringLiteral("Unknown error code"));
    }
    wish = UserWish::Playing;
}

// Each operation first handles the bus events that reached the device before
// it, so it acts on the file as it is.
void Pipeline::play()
{
    requireOpen();
    if (handleWaitingEvents())
        announceEndLater();
    endToReport = false;
    if (phase == PipelinePhase::HandedOver)
        restOnOwnFile();
    if (phase == PipelinePhase::Failed || phase == PipelinePhase::Halted || phase == PipelinePhase::EndedAtRest) {
        // From READY, PLAYING starts at the beginning.
        lastPositionMs = 0;
    } else if (phase == PipelinePhase::Ended || (knownLengthMs > 0 && positionMs() >= knownLengthMs)) {
        // The seek waits for the thread a hand-over may hold.
        handOver.withdraw();
        gst_element_seek_simple(playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                0);
        handOver.begin();
        lastPositionMs = 0;
    }
    phase = PipelinePhase::Live;
    startPlaying();
}

void Pipeline::pause()
{
    requireOpen();
    if (handleWaitingEvents())
        announceEndLater();
    if (mode() == MediaMode::Playing) {
        withdrawNearEnd();
        fader.fadeOut(playbin);
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        waitForState();
        wish = UserWish::Paused;
        // The file handed over may begin while the fade plays out: the pause
        // belongs to the file the fade began in, held at once where the
        // resume will start.
        if (!handOver.taken().isEmpty() && fader.streamChangedSinceFadeOut())
            returnToFadeStart();
    } else if (mode() == MediaMode::Paused) {
        returnToFadeStart();
        fader.fadeInNext();
        if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            play();
        else
            wish = UserWish::Playing;
    }
}

void Pipeline::stop()
{
    requireOpen();
    if (handleWaitingEvents())
        announceEndLater();
    if (phase == PipelinePhase::HandedOver) {
        fadeOutIfPlaying();
        restOnOwnFile();
    } else if (phase == PipelinePhase::Live || phase == PipelinePhase::Ended) {
        withdrawNearEnd();
        fadeOutIfPlaying();
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        waitForState();
    }
    // An end that reached the bus while the sinks stopped came after the
    // user's Stop: it must not end the file, nor move the list on.
    busEvents.drop(GST_MESSAGE_EOS);
    endToReport = false;
    wish = UserWish::Stopped;
}

MediaMode Pipeline::mode() const
{
    switch (phase) {
    case PipelinePhase::Closed:
        return MediaMode::NotReady;
    case PipelinePhase::Ended:
    case PipelinePhase::Failed:
    case PipelinePhase::HandedOver:
    case PipelinePhase::EndedAtRest:
        return MediaMode::Stopped;
    case PipelinePhase::Live:
    case PipelinePhase::Halted:
        break;
    }
    switch (wish) {
    case UserWish::Playing:
        return MediaMode::Playing;
    case UserWish::Paused:
        return MediaMode::Paused;
    case UserWish::Stopped:
        break;
    }
    return MediaMode::Stopped;
}

std::int32_t Pipeline::positionMs() const
{
    switch (phase) {
    case PipelinePhase::Closed:
        return 0;
    case PipelinePhase::Ended:
    case PipelinePhase::Failed:
    case PipelinePhase::HandedOver:
    case PipelinePhase::EndedAtRest:
        return std::max(knownLengthMs, 0);
    case PipelinePhase::Halted:
        return lastPositionMs;
    case PipelinePhase::Live:
        break;
    }
    gint64 ns = 0;
    // A sound file's position is its sink's: asked directly, the question
    // skips the walk through playbin's bins, which cost the GUI thread most of
    // what a tick of the gauge costs.
    const bool known = (!hasVideo && audioSink && gst_element_query_position(audioSink, GST_FORMAT_TIME, &ns)) ||
                       gst_element_query_position(playbin, GST_FORMAT_TIME, &ns);
    if (known)
        lastPositionMs = knownLengthMs > 0 ? std::min(clampToMs(ns), knownLengthMs) : clampToMs(ns);
    return lastPositionMs;
}

// A MIDI file's length takes in the longest ring-out of its last notes, which
// may fall silent sooner: its end may come as soon as its last event.
std::int32_t Pipeline::earliestEndMs() const
{
    const std::int32_t length = lengthMs();
    return playsMidi ? std::max<std::int32_t>(0, length - std::int32_t(kMidiTailMax / GST_MSECOND)) : length;
}

std::int32_t Pipeline::lengthMs() const
{
    requireOpen();
    if (knownLengthMs < 0) {
        gint64 ns = 0;
        if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns))
            knownLengthMs = clampToMs(ns);
    }
    return std::max(knownLengthMs, 0);
}

// Opening a file: the checks before GStreamer sees it, the preroll, and
// closing.

#include "Pipeline.h"

#include <gst/pbutils/pbutils.h>

#include "PipelineShared.h"
#include "Adoption.h"
#include "FileGate.h"
#include "FileNames.h"
#include "MidiRendering.h"
#include "PlayerError.h"
#include "SinkErrors.h"
#include "Sinks.h"

using namespace pipeline;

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
        if (isFromAudioSink(error, playbin))
            failOpen(soundOutputLostText(error), true);
        failOpen(errorText(error));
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
    if (state.phase == PipelinePhase::Live && handleWaitingEvents())
        announceEndLater();
    if (adoptsRunningFile(state.phase, runningPath, toFileSystem(path))) {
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
    if (holdsSound && audioSink) {
        GstElement *output = nullptr;
        g_object_get(playbin, "audio-sink", &output, nullptr);
        if (output) {
            soundHold.hold(output, audioSink);
            gst_object_unref(output);
        }
    }
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    waitForPreroll();
    requireSomethingToPlay();
    openFile = file;
    openPath = fileSystemPath;
    openUri = file->uri;
    if (const std::optional<std::int64_t> adpcmLength = file->lengthMs)
        knownLengthMs = std::int32_t(std::clamp<std::int64_t>(*adpcmLength, 0, INT32_MAX));
    apply(EngineEvent::Opened);
}

void Pipeline::openAhead(const QString &path)
{
    holdsSound = true;
    try {
        open(path);
    } catch (...) {
        holdsSound = false;
        throw;
    }
    holdsSound = false;
}

void Pipeline::close()
{
    if (!playbin)
        return;
    apply(EngineEvent::Close);
}

void Pipeline::teardownFile()
{
    generation.fetch_add(1);
    handOver.withdraw();
    if (GST_STATE(playbin) != GST_STATE_NULL || GST_STATE_PENDING(playbin) != GST_STATE_VOID_PENDING)
        gst_element_set_state(playbin, GST_STATE_NULL);
    busEvents.clear();
    postedErrors->forget();
    soundHold.release();
    playbackError.reset();
    knownLengthMs = -1;
    lastPositionMs = 0;
    runningPath.clear();
    weighedAhead.clear();
    worthOpeningAhead.clear();
}

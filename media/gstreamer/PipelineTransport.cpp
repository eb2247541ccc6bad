// The transport: play, pause and stop with their fades, and what the
// device reports of the open file.

#include "Pipeline.h"

#include "PipelineShared.h"
#include "MidiRendering.h"
#include "PlayerError.h"
#include "SinkErrors.h"
#include "Sinks.h"

using namespace pipeline;

void Pipeline::requireOpen() const
{
    if (phase == PipelinePhase::Closed)
        throw PlayerError(QString::fromLatin1(kNoDeviceOpen));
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
    // where its synthesiser stands.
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

void Pipeline::startPlaying()
{
    fader.fadeInNext();
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (GstOwned<GstMessage> message = busEvents.takeFirst(GST_MESSAGE_ERROR, generation.load(), 0)) {
            haltStreaming();
            phase = PipelinePhase::Halted;
            if (isFromAudioSink(message.get(), playbin))
                throw SoundOutputError(errorText(message.get()));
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
    // skips the walk through playbin's bins, which cost the window's thread most of
    // what a tick of the gauge costs.
    const bool known = (!hasVideo && audioSink && gst_element_query_position(audioSink, GST_FORMAT_TIME, &ns)) ||
                       gst_element_query_position(playbin, GST_FORMAT_TIME, &ns);
    if (known)
        lastPositionMs = knownLengthMs > 0 ? std::min(clampToMs(ns), knownLengthMs) : clampToMs(ns);
    return lastPositionMs;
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

std::int32_t Pipeline::peekLengthMs() const
{
    if (phase == PipelinePhase::Closed)
        return 0;
    if (knownLengthMs >= 0)
        return knownLengthMs;
    gint64 ns = 0;
    return gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns) ? clampToMs(ns) : 0;
}

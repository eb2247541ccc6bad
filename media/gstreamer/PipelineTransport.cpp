// The transport: play, pause and stop with their fades, and what the
// device reports of the open file.

#include "Pipeline.h"

#include "PipelineShared.h"
#include "EngineLog.h"
#include "MidiRendering.h"
#include "PlayerError.h"
#include "SinkErrors.h"
#include "Sinks.h"

using namespace pipeline;

void Pipeline::waitForState()
{
    gst_element_get_state(playbin, nullptr, nullptr, kStateChangeTimeout);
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

void Pipeline::startPlaying()
{
    fader.fadeInNext();
    const GstStateChangeReturn started = gst_element_set_state(playbin, GST_STATE_PLAYING);
    soundHold.release();
    if (started != GST_STATE_CHANGE_FAILURE)
        return;
    GstOwned<GstMessage> message = busEvents.takeFirst(GST_MESSAGE_ERROR, generation.load(), 0);
    apply(EngineEvent::PlayRefused);
    if (!message)
        throw PlayerError(QStringLiteral("Unknown error code"));
    if (isFromAudioSink(message.get(), playbin))
        throw SoundOutputError(soundOutputLostText(message.get()));
    throw PlayerError(errorText(message.get()));
}

void Pipeline::resume()
{
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        apply(EngineEvent::ResumeRefused);
}

void Pipeline::seekToStart()
{
    // The seek waits for the thread a hand-over may hold.
    handOver.withdraw();
    gst_element_seek_simple(playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    handOver.begin();
    lastPositionMs = 0;
}

// Each command first handles the bus events that reached the engine before
// it, so it acts on the file as it is.
void Pipeline::play()
{
    if (handleWaitingEvents())
        announceEndLater();
    const bool atEnd = state.phase == PipelinePhase::Live && knownLengthMs > 0 && positionMs() >= knownLengthMs;
    apply(atEnd ? EngineEvent::PlayAtEnd : EngineEvent::Play);
}

void Pipeline::pause()
{
    if (handleWaitingEvents())
        announceEndLater();
    apply(EngineEvent::Pause);
}

void Pipeline::stop()
{
    if (handleWaitingEvents())
        announceEndLater();
    apply(EngineEvent::Stop);
}

MediaMode Pipeline::mode() const { return modeOf(state); }

std::int32_t Pipeline::positionMs() const
{
    switch (state.phase) {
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
    if (state.phase == PipelinePhase::Closed)
        throw PlayerError(QString::fromLatin1(kNoDeviceOpen));
    if (knownLengthMs < 0) {
        gint64 ns = 0;
        if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns))
            knownLengthMs = clampToMs(ns);
    }
    return std::max(knownLengthMs, 0);
}

std::int32_t Pipeline::peekLengthMs() const
{
    if (state.phase == PipelinePhase::Closed)
        return 0;
    if (knownLengthMs >= 0)
        return knownLengthMs;
    gint64 ns = 0;
    return gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns) ? clampToMs(ns) : 0;
}

// A damaged file may stop short of its length (a MIDI file whose ring-out
// counts as content, an AVI that typefinds as something else): no end comes,
// and a question for the next file waits for a position that never comes.
bool Pipeline::watchProgress()
{
    if (state.phase != PipelinePhase::Live || state.wish != UserWish::Playing) {
        stillAtMs = -1;
        return false;
    }
    const std::int32_t at = positionMs();
    const gint64 now = g_get_monotonic_time();
    if (at != stillAtMs) {
        stillAtMs = at;
        stillSinceUs = now;
        return false;
    }
    const gint64 still = now - stillSinceUs;
    if (still >= kStillBeforeHandOverUs && handOver.waitsForAnswer()) {
        qCDebug(engineLog) << "position still at" << at << "; the hand-over goes on";
        answerHandOver();
        if (handOver.waitsForAnswer())
            handOver.answer({});
    }
    if (still < kStillBeforeGivenUpUs)
        return false;
    qCInfo(engineLog) << "position still at" << at << "for" << still / 1000 << "ms; given up";
    stillAtMs = -1;
    playbackError = PlaybackError{QStringLiteral("%1: Playback stopped part-way and did not go on").arg(name), false};
    return apply(EngineEvent::Error);
}

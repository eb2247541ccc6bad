// The gapless join: the next file prepared, handed over to playbin, joined
// at its first sample, adopted by its open, or undone.

#include "Pipeline.h"

#include "PipelineShared.h"
#include "EngineLog.h"
#include "FileChecks.h"
#include "FileNames.h"
#include "MidiRendering.h"

using namespace pipeline;

void Pipeline::keepEnd()
{
    if (knownLengthMs < 0)
        knownLengthMs = lastPositionMs;
}

bool Pipeline::join()
{
    const QByteArray taken = handOver.taken();
    if (state.phase != PipelinePhase::Live || taken.isEmpty())
        return false;
    qCDebug(engineLog) << "join:" << taken;
    apply(EngineEvent::HandOverTaken);
    runningPath = taken;
    // The window no longer wants what was taken (the list was reloaded or
    // moved since): it must not play on until an open asks for something
    // else.
    return apply(runningPath == handOver.prepared() ? EngineEvent::Joined : EngineEvent::JoinedUnwanted);
}

void Pipeline::restOnOwnFile()
{
    handOver.withdraw();
    holdOwnFileInReady();
    handOver.begin();
    runningPath.clear();
}

void Pipeline::holdOwnFileInReady()
{
    gst_element_set_state(playbin, GST_STATE_READY);
    pushWav = wavNeedsPushedReading(openPath);
    g_object_set(playbin, "uri", openUri.constData(), nullptr);
    // What the other file posted is old news.
    generation.fetch_add(1);
    busEvents.clear();
}

void Pipeline::adopt(const QByteArray &fileSystemPath)
{
    GstOwned<gchar> uri(gst_filename_to_uri(fileSystemPath.constData(), nullptr));
    openPath = fileSystemPath;
    openUri = QByteArray(uri.get());
    name = displayName(fileSystemPath);
    playsMidi = isMidiFile(fileSystemPath);
    runningPath.clear();
    handOver.begin();
    playbackError.reset();
    knownLengthMs = -1;
    if (const std::optional<std::int64_t> adpcmLength = adpcmWavLengthMs(fileSystemPath))
        knownLengthMs = std::int32_t(std::clamp<std::int64_t>(*adpcmLength, 0, INT32_MAX));
    lastPositionMs = 0;
    apply(EngineEvent::Adopted);
}

void Pipeline::prepareNext(const QString &path)
{
    const QByteArray next = path.isEmpty() ? QByteArray() : toFileSystem(path);
    handOver.prepare(next);
    if (state.phase != PipelinePhase::Live || !handOver.waitsForAnswer() ||
        earliestEndMs() - lastPositionMs > kHandOverBeforeEndMs)
        return;
    answerHandOver();
}

void Pipeline::answerHandOver()
{
    const QByteArray next = handOver.prepared();
    if (state.phase != PipelinePhase::Live || !handOver.waitsForAnswer())
        return;
    const bool follows =
        state.wish == UserWish::Playing && !hasVideo && outputFormat != OutputFormat::AsTheFile && !next.isEmpty() &&
        passesChecks(next) && mayFollowWithoutGap(next);
    qCDebug(engineLog) << "hand-over: answered at" << lastPositionMs << "of" << earliestEndMs() << (follows ? next : QByteArray());
    handOver.answer(follows ? next : QByteArray());
}

// Pausing holds the sinks, which then wait for data; near the end the last
// of it may sit behind the thread a hand-over holds, so that thread is let
// go first, and the file ends as it would without one.
void Pipeline::withdrawNearEnd()
{
    if (handOver.waitsForAnswer() && earliestEndMs() - positionMs() <= kHandOverBeforeEndMs)
        handOver.answer({});
}

void Pipeline::reloadOwnFile()
{
    holdOwnFileInReady();
    postedErrors->forget();
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // A file gone bad meanwhile leaves the pipeline stopped, as a refused
    // start does; Play starts afresh.
    apply(EngineEvent::ReloadStarted);
    waitForPreroll();
    apply(EngineEvent::ReloadDone);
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
        pushWav = wavNeedsPushedReading(openPath);
        g_object_set(playbin, "uri", openUri.constData(), nullptr);
    }
    handOver.begin();
}

// A MIDI file's length takes in the longest ring-out of its last notes, which
// may fall silent sooner: its end may come as soon as its last event.
std::int32_t Pipeline::earliestEndMs() const
{
    const std::int32_t length = lengthMs();
    return playsMidi ? std::max<std::int32_t>(0, length - std::int32_t(kMidiTailMax / GST_MSECOND)) : length;
}

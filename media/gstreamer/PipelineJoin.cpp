// The gapless join: the next file prepared, handed over to playbin, joined
// at its first sample, adopted by its open, or undone.

#include "Pipeline.h"

#include "PipelineShared.h"
#include "EngineLog.h"
#include "FileGate.h"
#include "FileNames.h"
#include "MidiRendering.h"
#include "PlayerError.h"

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
    weighedAhead.clear();
    worthOpeningAhead.clear();
    handOver.begin();
    playbackError.reset();
    knownLengthMs = -1;
    if (const std::optional<std::int64_t> adpcmLength = openFile->lengthMs)
        knownLengthMs = std::int32_t(std::clamp<std::int64_t>(*adpcmLength, 0, INT32_MAX));
    lastPositionMs = 0;
    apply(EngineEvent::Adopted);
}

void Pipeline::prepareNext(const QString &path)
{
    const QByteArray next = path.isEmpty() ? QByteArray() : toFileSystem(path);
    measureMidiLoudnessAhead(next);
    handOver.prepare(next);
    weighOpeningAhead(path, next);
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
    std::shared_ptr<const PlayableFile> file;
    if (state.wish == UserWish::Playing && mayJoinAnything() && !next.isEmpty())
        file = vouchForNext(next);
    const bool follows = file && file->mayFollowWithoutGap();
    if (follows)
        nextFile = file;
    qCDebug(engineLog) << "hand-over: answered at" << lastPositionMs << "of" << earliestEndMs() << (follows ? next : QByteArray());
    handOver.answer(follows ? next : QByteArray());
}

// The same gate as open's: a file it refuses takes the ordinary way, where
// its open shows why.
std::shared_ptr<const PlayableFile> Pipeline::vouchForNext(const QByteArray &next) const
{
    try {
        return vouchForPlaying(next, displayName(next));
    } catch (const PlayerError &) {
        return nullptr;
    }
}

bool Pipeline::mayJoinAnything() const { return !hasVideo && outputFormat != OutputFormat::AsTheFile; }

// A file that will not join this one is best opened ahead, on an engine of
// its own, so that it starts as soon as this one ends; decided once per file,
// near enough to the end that the user's choice is likely to stand.
void Pipeline::weighOpeningAhead(const QString &path, const QByteArray &next)
{
    if (next.isEmpty() || state.phase != PipelinePhase::Live) {
        weighedAhead.clear();
        worthOpeningAhead.clear();
        return;
    }
    if (weighedAhead == path || earliestEndMs() - lastPositionMs > kOpenAheadBeforeEndMs)
        return;
    weighedAhead = path;
    const std::shared_ptr<const PlayableFile> file = vouchForNext(next);
    worthOpeningAhead = file && !(mayJoinAnything() && file->mayFollowWithoutGap()) ? path : QString();
    qCDebug(engineLog) << "open ahead:" << worthOpeningAhead;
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
        pushWav = openFile->pushWav;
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

#pragma once

#include "MediaDevice.h"
#include "PipelinePhase.h"

#include <vector>

// The engine as one machine: its whole state in one value, changed only by
// next() from the commands the window gives and the events the pipeline
// meets, which returns what the pipeline must do. It knows no GStreamer, so
// its table is tested on its own.

// Where the file that follows without a gap stands.
enum class HandOverStage {
    // Nothing was handed to playbin.
    None,
    // playbin was handed the next file; it has not reached the sinks yet.
    Taken,
    // It reached the sinks and sounds (the phase is HandedOver).
    Joined,
};

// Whether the sound was faded out, so the next start fades it back in.
enum class FadeLevel { Heard, FadedOut };

struct EngineState {
    PipelinePhase phase = PipelinePhase::Closed;
    UserWish wish = UserWish::Stopped;
    HandOverStage handOver = HandOverStage::None;
    FadeLevel fade = FadeLevel::Heard;
    // The file ended (or failed part-way) and nothing has cleared it since.
    bool endToReport = false;

    bool operator==(const EngineState &) const = default;
};

enum class EngineEvent {
    // Commands.
    Close,
    Opened,
    // The open kept the file already sounding after a join.
    Adopted,
    Play,
    // Play while the position stands at the known length.
    PlayAtEnd,
    Pause,
    Stop,
    // What happened.
    // The pipeline refused to start (or to resume).
    PlayRefused,
    ResumeRefused,
    EndOfStream,
    Error,
    // playbin was handed the next file.
    HandOverTaken,
    // The file handed over reached the sinks; Unwanted: the window no longer
    // asks for it.
    Joined,
    JoinedUnwanted,
    // The open file is prerolled again from its start after a join that a
    // pause undid; Failed: it went bad meanwhile.
    ReloadStarted,
    ReloadDone,
    // A move within the file the window asked for, to a point before its
    // end; PastEnd: to its end or beyond.
    Seek,
    SeekPastEnd,
};

enum class EngineAction {
    RaiseNotOpen,
    // Fades out and waits until the fade has been heard.
    FadeOut,
    // The next sample the sink is given fades in.
    FadeIn,
    // To NULL; what the old file posted is dropped.
    Teardown,
    SeekToStart,
    // From READY, PLAYING starts at the start: the position reads 0.
    ResetPosition,
    StartPlaying,
    // PLAYING again after a pause.
    Resume,
    // PAUSED, waiting for the sinks (bounded).
    HoldPaused,
    // PAUSED at the end of the stream, without waiting.
    RestAtEnd,
    // Lets a question waiting near the end go with nothing to follow.
    AnswerNearEnd,
    // Back to where the fade out began (undoing a join already handed over).
    ReturnToFadeStart,
    // The same, only when the file handed over began during the fade.
    ReturnToFadeStartIfJoinedDuringFade,
    // Stops what followed the open file and holds the open file again.
    RestOnOwnFile,
    // READY after an error, letting go the thread a question holds.
    HaltStreaming,
    // The position reads the length from now on.
    KeepEnd,
    // Tells the window the file ended.
    ReportEnd,
    // An end that reached the bus while Stop ran is dropped.
    DropEnd,
    // A flushing seek to the point asked for, taking up the hand-over
    // afresh; a file that plays goes on playing from there.
    SeekToTarget,
    // The sample after the seek's flush fades in.
    FadeInAfterSeek,
    // Nothing moves: the log says why.
    LogNoSeek,
};

struct EngineTransition {
    EngineState state;
    std::vector<EngineAction> actions;
};

EngineTransition next(const EngineState &state, EngineEvent event);

// What the device reports as its mode in that state.
MediaMode modeOf(const EngineState &state);

const char *nameOf(PipelinePhase phase);
const char *nameOf(EngineEvent event);

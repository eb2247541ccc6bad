#include "EngineMachine.h"

namespace {

using A = EngineAction;
using P = PipelinePhase;

bool holdsFile(P phase) { return phase == P::Live || phase == P::Halted; }

// The phase decides where the sound starts: a halted or resting pipeline starts from 0, an ended
// one seeks back, and a live one goes on from where it stands.
EngineTransition play(EngineState s, bool atEnd)
{
    std::vector<A> actions;
    if (s.phase == P::HandedOver) {
        // The pipeline sounds the file that followed; Play is for the open
        // one, so it takes that back and starts it from its start.
        actions = {A::RestOnOwnFile, A::ResetPosition};
    } else if (s.phase == P::Failed || s.phase == P::Halted || s.phase == P::EndedAtRest) {
        // The pipeline sits in READY, where PLAYING starts at the start, so
        // the position kept (or the length) must read 0 too.
        actions = {A::ResetPosition};
    } else if (s.phase == P::Ended || (s.phase == P::Live && atEnd)) {
        // Still PAUSED at the end: playing on from there would end at once.
        actions = {A::SeekToStart};
    }
    actions.push_back(A::StartPlaying);
    s.phase = P::Live;
    s.wish = UserWish::Playing;
    // A join is over once its file is played afresh; a file taken but not
    // yet at the sinks is still on its way and may join.
    s.handOver = s.handOver == HandOverStage::Joined ? HandOverStage::None : s.handOver;
    s.fade = FadeLevel::Heard;
    // An end not yet told belongs to the play this one replaces.
    s.endToReport = false;
    return {s, actions};
}

// Pause is a toggle: a second one resumes. In a mode other than Playing or Paused it changes
// nothing.
EngineTransition pause(EngineState s)
{
    switch (modeOf(s)) {
    case MediaMode::Playing:
        // A hand-over's question near the end is let go first, or the sinks
        // held in PAUSED would wait on the thread it holds; a file that joined
        // during the fade was not heard, so the pause returns to the one that
        // was.
        s.wish = UserWish::Paused;
        s.fade = FadeLevel::FadedOut;
        // The order matters: the fade needs samples flowing, so a waiting question is let go
        // first, and whether a join fell within the fade is known only once the pipeline is held.
        return {s, {A::AnswerNearEnd, A::FadeOut, A::HoldPaused, A::ReturnToFadeStartIfJoinedDuringFade}};
    case MediaMode::Paused:
        // Pause again resumes, from where the fade out began: what faded was
        // not heard, and whatever was handed over since is undone with it.
        s.wish = UserWish::Playing;
        s.fade = FadeLevel::Heard;
        // Going back to where the fade began undoes a join, so no hand-over is left pending.
        s.handOver = HandOverStage::None;
        return {s, {A::ReturnToFadeStart, A::FadeIn, A::Resume}};
    default:
        return {s, {}};
    }
}

// A Live phase stays Live through Stop and only the wish changes, so a later Play goes on from the
// same place unless it stands at the end.
EngineTransition stop(EngineState s)
{
    std::vector<A> actions;
    // Only sound that is heard fades; paused or stopped, it is silent already.
    const bool heard = s.phase == P::Live && s.wish == UserWish::Playing;
    if (s.phase == P::HandedOver) {
        // The open file already ended and the next one sounds: Stop silences
        // that and leaves the open file at rest, ended.
        actions = {A::RestOnOwnFile};
        s.phase = P::EndedAtRest;
        s.handOver = HandOverStage::None;
    } else if (s.phase == P::Live || s.phase == P::Ended) {
        // Only a playing file is faded; a paused one is silent already and is just held.
        actions = heard ? std::vector<A>{A::AnswerNearEnd, A::FadeOut, A::HoldPaused}
                        : std::vector<A>{A::AnswerNearEnd, A::HoldPaused};
        if (heard)
            s.fade = FadeLevel::FadedOut;
    }
    // An end that reached the bus while Stop ran is the stopped play's.
    actions.push_back(A::DropEnd);
    s.wish = UserWish::Stopped;
    s.endToReport = false;
    return {s, actions};
}

EngineTransition reachEnd(EngineState s, P end, std::vector<A> actions);

// A seek moves a file held at a position, and one at rest at its end (which
// then rests at the new point, stopped). Sounding, it fades out before the
// flush and in after it. A seek undoes a join under way: what was handed
// over is asked for again near the new end.
EngineTransition seek(EngineState s)
{
    const bool heard = s.phase == P::Live && s.wish == UserWish::Playing;
    if (s.phase == P::Ended) {
        s.wish = UserWish::Stopped;
        s.endToReport = false;
    } else if (s.phase != P::Live) {
        return {s, {A::LogNoSeek}};
    }
    s.phase = P::Live;
    s.handOver = HandOverStage::None;
    if (!heard)
        return {s, {A::SeekToTarget}};
    return {s, {A::FadeOut, A::FadeInAfterSeek, A::SeekToTarget}};
}

// Past the end is the end: a file that plays ends as it would on its own,
// and the run goes on; one at rest rests at its end, stopped, with nothing
// to report.
EngineTransition seekPastEnd(EngineState s)
{
    if (s.phase != P::Live)
        return {s, {A::LogNoSeek}};
    const bool heard = s.wish == UserWish::Playing;
    s.handOver = HandOverStage::None;
    if (!heard) {
        s.phase = P::Ended;
        s.wish = UserWish::Stopped;
        return {s, {A::AnswerNearEnd, A::RestAtEnd, A::KeepEnd}};
    }
    s.fade = FadeLevel::FadedOut;
    return reachEnd(s, P::Ended, {A::AnswerNearEnd, A::FadeOut, A::RestAtEnd});
}

// The one way a file ends, on its own or by an error: the position reads the
// length from then on, and the window is told once.
EngineTransition reachEnd(EngineState s, P end, std::vector<A> actions)
{
    s.phase = end;
    s.endToReport = true;
    actions.push_back(A::KeepEnd);
    actions.push_back(A::ReportEnd);
    return {s, actions};
}

} // namespace

EngineTransition next(const EngineState &state, EngineEvent event)
{
    EngineState s = state;
    const bool closed = s.phase == P::Closed;
    // The user's transport with no file open is the one error raised here.
    if (closed && (event == EngineEvent::Play || event == EngineEvent::PlayAtEnd || event == EngineEvent::Pause ||
                   event == EngineEvent::Stop))
        return {s, {A::RaiseNotOpen}};
    switch (event) {
    case EngineEvent::Close: {
        std::vector<A> actions;
        if (s.phase == P::Live && s.wish == UserWish::Playing) {
            actions.push_back(A::FadeOut);
            s.fade = FadeLevel::FadedOut;
        }
        actions.push_back(A::Teardown);
        s.phase = P::Closed;
        s.wish = UserWish::Stopped;
        s.handOver = HandOverStage::None;
        s.endToReport = false;
        return {s, actions};
    }
    case EngineEvent::Opened:
    case EngineEvent::Adopted:
        // An open leaves its file at rest, even one adopted already sounding
        // after a join: the Play that follows it carries on without a seek.
        s.phase = P::Live;
        s.wish = UserWish::Stopped;
        s.handOver = HandOverStage::None;
        s.endToReport = false;
        return {s, {}};
    case EngineEvent::Play:
        return play(s, false);
    case EngineEvent::PlayAtEnd:
        return play(s, true);
    case EngineEvent::Pause:
        return pause(s);
    case EngineEvent::Stop:
        return stop(s);
    case EngineEvent::PlayRefused:
        // The pipeline goes to READY, letting go any streaming thread a
        // hand-over holds, so the error is shown and the next Play starts
        // afresh.
        s.phase = P::Halted;
        s.wish = UserWish::Stopped;
        s.handOver = HandOverStage::None;
        return {s, {A::HaltStreaming}};
    case EngineEvent::ResumeRefused:
        // Tried once more as a plain start, whose own refusal halts the file
        // and raises its error.
        return play(s, false);
    case EngineEvent::EndOfStream:
        // Late news from a file already torn down.
        if (closed)
            return {s, {}};
        return reachEnd(s, P::Ended, {A::RestAtEnd});
    case EngineEvent::Error:
        // A file that already ended ends once: an error after its end (a
        // sink giving up, say) is not a second end.
        if (closed || s.phase == P::Ended || s.phase == P::Failed)
            return {s, {}};
        // Whatever was handed over fails with the file that carried it.
        s.handOver = HandOverStage::None;
        return reachEnd(s, P::Failed, {A::HaltStreaming});
    case EngineEvent::HandOverTaken:
        // Counted once, and only while the open file is the pipeline's.
        if (holdsFile(s.phase) && s.handOver == HandOverStage::None)
            s.handOver = HandOverStage::Taken;
        return {s, {}};
    case EngineEvent::Joined:
    case EngineEvent::JoinedUnwanted: {
        // A join nothing was handed over for, or one undone since, is stale.
        if (s.phase != P::Live || s.handOver != HandOverStage::Taken)
            return {s, {}};
        // Stopped just before the join, whose next file reached the sinks
        // while Stop ran: Stop wins, and the file rests at its end unended.
        if (s.wish == UserWish::Stopped) {
            s.phase = P::EndedAtRest;
            s.handOver = HandOverStage::None;
            return {s, {A::KeepEnd, A::RestOnOwnFile}};
        }
        // The open file ended without a gap: its end is told as any end, so
        // the window moves on and adopts the file already sounding, unless
        // it no longer asks for it, when the open file rests at its end.
        s.handOver = HandOverStage::Joined;
        EngineTransition joined = reachEnd(s, P::HandedOver, {});
        if (event == EngineEvent::JoinedUnwanted) {
            joined.state.phase = P::EndedAtRest;
            joined.state.handOver = HandOverStage::None;
            joined.actions.push_back(A::RestOnOwnFile);
        }
        return joined;
    }
    case EngineEvent::ReloadStarted:
        // Held as a refused start until the preroll lands: should the file
        // have gone bad meanwhile, Play starts afresh from READY.
        s.phase = P::Halted;
        return {s, {}};
    case EngineEvent::ReloadDone:
        s.phase = P::Live;
        s.handOver = HandOverStage::None;
        return {s, {}};
    case EngineEvent::Seek:
        return seek(s);
    case EngineEvent::SeekPastEnd:
        return seekPastEnd(s);
    }
    return {s, {}};
}

// The wish counts only in Live and Halted. After EndOfStream the wish may still be Playing, yet
// the mode reads Stopped.
MediaMode modeOf(const EngineState &state)
{
    switch (state.phase) {
    case P::Closed:
        return MediaMode::NotReady;
    case P::Ended:
    case P::Failed:
    case P::HandedOver:
    case P::EndedAtRest:
        return MediaMode::Stopped;
    case P::Live:
    case P::Halted:
        break;
    }
    switch (state.wish) {
    case UserWish::Playing:
        return MediaMode::Playing;
    case UserWish::Paused:
        return MediaMode::Paused;
    case UserWish::Stopped:
        break;
    }
    return MediaMode::Stopped;
}

const char *nameOf(PipelinePhase phase)
{
    switch (phase) {
    case P::Closed: return "Closed";
    case P::Live: return "Live";
    case P::Ended: return "Ended";
    case P::Failed: return "Failed";
    case P::Halted: return "Halted";
    case P::HandedOver: return "HandedOver";
    case P::EndedAtRest: return "EndedAtRest";
    }
    return "?";
}

const char *nameOf(EngineEvent event)
{
    switch (event) {
    case EngineEvent::Close: return "Close";
    case EngineEvent::Opened: return "Opened";
    case EngineEvent::Adopted: return "Adopted";
    case EngineEvent::Play: return "Play";
    case EngineEvent::PlayAtEnd: return "PlayAtEnd";
    case EngineEvent::Pause: return "Pause";
    case EngineEvent::Stop: return "Stop";
    case EngineEvent::PlayRefused: return "PlayRefused";
    case EngineEvent::ResumeRefused: return "ResumeRefused";
    case EngineEvent::EndOfStream: return "EndOfStream";
    case EngineEvent::Error: return "Error";
    case EngineEvent::HandOverTaken: return "HandOverTaken";
    case EngineEvent::Joined: return "Joined";
    case EngineEvent::JoinedUnwanted: return "JoinedUnwanted";
    case EngineEvent::ReloadStarted: return "ReloadStarted";
    case EngineEvent::ReloadDone: return "ReloadDone";
    case EngineEvent::Seek: return "Seek";
    case EngineEvent::SeekPastEnd: return "SeekPastEnd";
    }
    return "?";
}

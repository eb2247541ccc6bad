#include "EngineMachine.h"

namespace {

using A = EngineAction;
using P = PipelinePhase;

bool holdsFile(P phase) { return phase == P::Live || phase == P::Halted; }

EngineTransition play(EngineState s, bool atEnd)
{
    std::vector<A> actions;
    if (s.phase == P::HandedOver) {
        actions = {A::RestOnOwnFile, A::ResetPosition};
    } else if (s.phase == P::Failed || s.phase == P::Halted || s.phase == P::EndedAtRest) {
        actions = {A::ResetPosition};
    } else if (s.phase == P::Ended || (s.phase == P::Live && atEnd)) {
        actions = {A::SeekToStart};
    }
    actions.push_back(A::StartPlaying);
    s.phase = P::Live;
    s.wish = UserWish::Playing;
    s.handOver = s.handOver == HandOverStage::Joined ? HandOverStage::None : s.handOver;
    s.fade = FadeLevel::Heard;
    s.endToReport = false;
    return {s, actions};
}

EngineTransition pause(EngineState s)
{
    switch (modeOf(s)) {
    case MediaMode::Playing:
        s.wish = UserWish::Paused;
        s.fade = FadeLevel::FadedOut;
        return {s, {A::AnswerNearEnd, A::FadeOut, A::HoldPaused, A::ReturnToFadeStartIfJoinedDuringFade}};
    case MediaMode::Paused:
        s.wish = UserWish::Playing;
        s.fade = FadeLevel::Heard;
        s.handOver = HandOverStage::None;
        return {s, {A::ReturnToFadeStart, A::FadeIn, A::Resume}};
    default:
        return {s, {}};
    }
}

EngineTransition stop(EngineState s)
{
    std::vector<A> actions;
    const bool heard = s.phase == P::Live && s.wish == UserWish::Playing;
    if (s.phase == P::HandedOver) {
        actions = {A::RestOnOwnFile};
        s.phase = P::EndedAtRest;
        s.handOver = HandOverStage::None;
    } else if (s.phase == P::Live || s.phase == P::Ended) {
        actions = heard ? std::vector<A>{A::AnswerNearEnd, A::FadeOut, A::HoldPaused}
                        : std::vector<A>{A::AnswerNearEnd, A::HoldPaused};
        if (heard)
            s.fade = FadeLevel::FadedOut;
    }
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
        s.phase = P::Halted;
        s.wish = UserWish::Stopped;
        s.handOver = HandOverStage::None;
        return {s, {A::HaltStreaming}};
    case EngineEvent::ResumeRefused:
        return play(s, false);
    case EngineEvent::EndOfStream:
        if (closed)
            return {s, {}};
        return reachEnd(s, P::Ended, {A::RestAtEnd});
    case EngineEvent::Error:
        if (closed || s.phase == P::Ended || s.phase == P::Failed)
            return {s, {}};
        s.handOver = HandOverStage::None;
        return reachEnd(s, P::Failed, {A::HaltStreaming});
    case EngineEvent::HandOverTaken:
        if (holdsFile(s.phase) && s.handOver == HandOverStage::None)
            s.handOver = HandOverStage::Taken;
        return {s, {}};
    case EngineEvent::Joined:
    case EngineEvent::JoinedUnwanted: {
        if (s.phase != P::Live || s.handOver != HandOverStage::Taken)
            return {s, {}};
        // Stopped just before the join, whose next file reached the sinks
        // while Stop ran: Stop wins, and the file rests at its end unended.
        if (s.wish == UserWish::Stopped) {
            s.phase = P::EndedAtRest;
            s.handOver = HandOverStage::None;
            return {s, {A::KeepEnd, A::RestOnOwnFile}};
        }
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

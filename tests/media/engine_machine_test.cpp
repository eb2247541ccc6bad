// The engine's one transition function, as a table: state x event -> state
// and actions. No GStreamer runs here; the device tests play real files.

#include "EngineMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using A = EngineAction;
using E = EngineEvent;
using P = PipelinePhase;
using W = UserWish;
using H = HandOverStage;
using F = FadeLevel;

// The defaults describe a file at rest: stopped, nothing handed over, sound heard, no end to
// report. A row therefore spells out only what differs, but the arguments are positional, so
// at(P::Live, W::Paused, H::None, F::FadedOut) names H::None just to reach the fade. An argument
// left out of an expected state is still a claim: at(P::Live) as a result says the wish is Stopped
// and no end is pending. Changing a default changes the meaning of every row that leans on it.
EngineState at(P phase, W wish = W::Stopped, H handOver = H::None, F fade = F::Heard, bool ended = false)
{
    // The values go in by position, so this order has to follow EngineState's own. The last one
    // lands in the field that describe reads as endToReport.
    return {phase, wish, handOver, fade, ended};
}

// Spells out the state for a failure message, so that two states can be compared field by field.
// Only the phase gets a name. The other enums appear as their numeric values, to be looked up in
// their declarations, and the pending end as 0 or 1.
std::string describe(const EngineState &s)
{
    // Starting from a std::string makes each + join text. The casts are there because
    // std::to_string takes numbers.
    return std::string(nameOf(s.phase)) + " wish=" + std::to_string(int(s.wish)) +
           " handOver=" + std::to_string(int(s.handOver)) + " fade=" + std::to_string(int(s.fade)) +
           " ended=" + std::to_string(s.endToReport);
}

// One self-contained case: it starts from its own state and takes nothing from the row before, so
// rows can be added, moved or removed freely.
struct Row {
    // Goes into the failure trace and is what tells one row from another there, since all rows run
    // inside a single test. Keep it distinct.
    const char *why;
    EngineState from;
    EngineEvent event;
    // The whole state after the event, including the fields the event should leave alone: a pause
    // with the next file taken must still show H::Taken afterwards.
    EngineState to;
    // Compared element by element, so order and length count: closing while playing must give
    // FadeOut before Teardown, and the reverse order fails. An empty list is a check too, that the
    // event asks for nothing to be done.
    std::vector<EngineAction> actions;
};

// The phase alone does not settle the answer, so some events have several rows for one phase.
// Joined on a Live file leads to HandedOver when the file plays with the next one taken, to
// EndedAtRest when the wish is already Stopped, and changes nothing when no file was taken. In
// these rows ReportEnd always comes with a pending end in the expected state, while KeepEnd
// without it leaves none, as when a paused file is moved past its end. The rows are chosen pairs,
// not every combination, so new behaviour needs a row of its own.
const Row kTable[] = {
    // With no file open, only Close and Opened mean anything.
    {"play with nothing open", at(P::Closed), E::Play, at(P::Closed), {A::RaiseNotOpen}},
    {"pause with nothing open", at(P::Closed), E::Pause, at(P::Closed), {A::RaiseNotOpen}},
    {"stop with nothing open", at(P::Closed), E::Stop, at(P::Closed), {A::RaiseNotOpen}},
    {"an end after close is old news", at(P::Closed), E::EndOfStream, at(P::Closed), {}},
    {"an error after close is old news", at(P::Closed), E::Error, at(P::Closed), {}},
    {"opened: at rest at the start", at(P::Closed), E::Opened, at(P::Live), {}},
    {"adopted: kept running, at rest as far as the user asked", at(P::HandedOver, W::Playing, H::Joined, F::Heard, true),
     E::Adopted, at(P::Live), {}},
    // Close fades out only what is heard.
    {"close while playing fades out first", at(P::Live, W::Playing), E::Close, at(P::Closed, W::Stopped, H::None, F::FadedOut),
     {A::FadeOut, A::Teardown}},
    {"close while paused", at(P::Live, W::Paused, H::None, F::FadedOut), E::Close,
     at(P::Closed, W::Stopped, H::None, F::FadedOut), {A::Teardown}},
    {"close after the join", at(P::HandedOver, W::Playing, H::Joined, F::Heard, true), E::Close, at(P::Closed), {A::Teardown}},
    // Play, from every place a file can be.
    {"play at rest", at(P::Live), E::Play, at(P::Live, W::Playing), {A::StartPlaying}},
    {"play at the known length rewinds", at(P::Live), E::PlayAtEnd, at(P::Live, W::Playing), {A::SeekToStart, A::StartPlaying}},
    {"play after the end rewinds", at(P::Ended, W::Playing, H::None, F::Heard, true), E::Play, at(P::Live, W::Playing),
     {A::SeekToStart, A::StartPlaying}},
    {"play after an error starts afresh", at(P::Failed, W::Playing, H::None, F::Heard, true), E::Play,
     at(P::Live, W::Playing), {A::ResetPosition, A::StartPlaying}},
    {"play after a refused start", at(P::Halted), E::Play, at(P::Live, W::Playing), {A::ResetPosition, A::StartPlaying}},
    {"play after a join undone", at(P::EndedAtRest), E::Play, at(P::Live, W::Playing), {A::ResetPosition, A::StartPlaying}},
    {"play after the join replays the file that ended", at(P::HandedOver, W::Playing, H::Joined, F::Heard, true), E::Play,
     at(P::Live, W::Playing), {A::RestOnOwnFile, A::ResetPosition, A::StartPlaying}},
    {"play after a fade fades in", at(P::Live, W::Stopped, H::None, F::FadedOut), E::Play, at(P::Live, W::Playing),
     {A::StartPlaying}},
    {"a refused start halts", at(P::Live, W::Playing), E::PlayRefused, at(P::Halted), {A::HaltStreaming}},
    // Pause toggles only a file that plays or is paused.
    {"pause while playing", at(P::Live, W::Playing), E::Pause, at(P::Live, W::Paused, H::None, F::FadedOut),
     {A::AnswerNearEnd, A::FadeOut, A::HoldPaused, A::ReturnToFadeStartIfJoinedDuringFade}},
    {"pause with the next file taken", at(P::Live, W::Playing, H::Taken), E::Pause,
     at(P::Live, W::Paused, H::Taken, F::FadedOut),
     {A::AnswerNearEnd, A::FadeOut, A::HoldPaused, A::ReturnToFadeStartIfJoinedDuringFade}},
    {"pause while paused resumes", at(P::Live, W::Paused, H::Taken, F::FadedOut), E::Pause, at(P::Live, W::Playing),
     {A::ReturnToFadeStart, A::FadeIn, A::Resume}},
    {"a refused resume plays", at(P::Live, W::Playing), E::ResumeRefused, at(P::Live, W::Playing), {A::StartPlaying}},
    {"pause while stopped", at(P::Live), E::Pause, at(P::Live), {}},
    {"pause after the end", at(P::Ended, W::Playing, H::None, F::Heard, true), E::Pause,
     at(P::Ended, W::Playing, H::None, F::Heard, true), {}},
    // Stop keeps the position and drops an end that came while it ran.
    {"stop while playing", at(P::Live, W::Playing), E::Stop, at(P::Live, W::Stopped, H::None, F::FadedOut),
     {A::AnswerNearEnd, A::FadeOut, A::HoldPaused, A::DropEnd}},
    {"stop while paused", at(P::Live, W::Paused, H::None, F::FadedOut), E::Stop,
     at(P::Live, W::Stopped, H::None, F::FadedOut), {A::AnswerNearEnd, A::HoldPaused, A::DropEnd}},
    {"stop after the end", at(P::Ended, W::Playing, H::None, F::Heard, true), E::Stop, at(P::Ended),
     {A::AnswerNearEnd, A::HoldPaused, A::DropEnd}},
    {"stop after the join holds the file that ended", at(P::HandedOver, W::Playing, H::Joined, F::Heard, true), E::Stop,
     at(P::EndedAtRest), {A::RestOnOwnFile, A::DropEnd}},
    {"stop after an error", at(P::Failed, W::Playing, H::None, F::Heard, true), E::Stop, at(P::Failed), {A::DropEnd}},
    // The file's own end, and an error part-way.
    {"the end", at(P::Live, W::Playing), E::EndOfStream, at(P::Ended, W::Playing, H::None, F::Heard, true),
     {A::RestAtEnd, A::KeepEnd, A::ReportEnd}},
    {"an error part-way", at(P::Live, W::Playing, H::Taken), E::Error, at(P::Failed, W::Playing, H::None, F::Heard, true),
     {A::HaltStreaming, A::KeepEnd, A::ReportEnd}},
    {"errors that follow the first", at(P::Failed, W::Playing, H::None, F::Heard, true), E::Error,
     at(P::Failed, W::Playing, H::None, F::Heard, true), {}},
    {"an error after the end", at(P::Ended, W::Playing, H::None, F::Heard, true), E::Error,
     at(P::Ended, W::Playing, H::None, F::Heard, true), {}},
    // The gapless join: taken, joined, kept or undone.
    {"the next file taken", at(P::Live, W::Playing), E::HandOverTaken, at(P::Live, W::Playing, H::Taken), {}},
    {"nothing is taken for a closed file", at(P::Closed), E::HandOverTaken, at(P::Closed), {}},
    {"the join", at(P::Live, W::Playing, H::Taken), E::Joined, at(P::HandedOver, W::Playing, H::Joined, F::Heard, true),
     {A::KeepEnd, A::ReportEnd}},
    {"a join the window no longer wants", at(P::Live, W::Playing, H::Taken), E::JoinedUnwanted,
     at(P::EndedAtRest, W::Playing, H::None, F::Heard, true), {A::KeepEnd, A::ReportEnd, A::RestOnOwnFile}},
    {"a join reached while Stop ran: Stop wins", at(P::Live, W::Stopped, H::Taken, F::FadedOut), E::Joined,
     at(P::EndedAtRest, W::Stopped, H::None, F::FadedOut), {A::KeepEnd, A::RestOnOwnFile}},
    {"a new stream with nothing taken is no join", at(P::Live, W::Playing), E::Joined, at(P::Live, W::Playing), {}},
    {"the reload of a paused file before a join", at(P::Live, W::Paused, H::Taken, F::FadedOut), E::ReloadStarted,
     at(P::Halted, W::Paused, H::Taken, F::FadedOut), {}},
    {"reloaded", at(P::Halted, W::Paused, H::Taken, F::FadedOut), E::ReloadDone, at(P::Live, W::Paused, H::None, F::FadedOut),
     {}},
    // A seek: faded while heard, the hand-over taken up afresh, past the end the end.
    {"seek while playing fades out, moves, fades in", at(P::Live, W::Playing), E::Seek, at(P::Live, W::Playing),
     {A::FadeOut, A::FadeInAfterSeek, A::SeekToTarget}},
    {"seek with the next file taken asks for it again at the new end", at(P::Live, W::Playing, H::Taken), E::Seek,
     at(P::Live, W::Playing), {A::FadeOut, A::FadeInAfterSeek, A::SeekToTarget}},
    {"seek while paused moves and stays paused", at(P::Live, W::Paused, H::None, F::FadedOut), E::Seek,
     at(P::Live, W::Paused, H::None, F::FadedOut), {A::SeekToTarget}},
    {"seek while stopped moves and stays stopped", at(P::Live), E::Seek, at(P::Live), {A::SeekToTarget}},
    {"seek after the end rests at the new place", at(P::Ended, W::Playing, H::None, F::Heard, true), E::Seek, at(P::Live),
     {A::SeekToTarget}},
    {"seek with nothing open", at(P::Closed), E::Seek, at(P::Closed), {A::LogNoSeek}},
    {"seek after an error", at(P::Failed, W::Playing, H::None, F::Heard, true), E::Seek,
     at(P::Failed, W::Playing, H::None, F::Heard, true), {A::LogNoSeek}},
    {"seek after the join: the next file is the window's to open", at(P::HandedOver, W::Playing, H::Joined, F::Heard, true),
     E::Seek, at(P::HandedOver, W::Playing, H::Joined, F::Heard, true), {A::LogNoSeek}},
    {"past the end while playing ends the file", at(P::Live, W::Playing, H::Taken), E::SeekPastEnd,
     at(P::Ended, W::Playing, H::None, F::FadedOut, true), {A::AnswerNearEnd, A::FadeOut, A::RestAtEnd, A::KeepEnd, A::ReportEnd}},
    {"past the end while paused rests at the end, nothing to report", at(P::Live, W::Paused, H::None, F::FadedOut),
     E::SeekPastEnd, at(P::Ended, W::Stopped, H::None, F::FadedOut), {A::AnswerNearEnd, A::RestAtEnd, A::KeepEnd}},
    {"past the end after the end", at(P::Ended, W::Playing, H::None, F::Heard, true), E::SeekPastEnd,
     at(P::Ended, W::Playing, H::None, F::Heard, true), {A::LogNoSeek}},
};

TEST(EngineMachine, FollowsItsTable)
{
    for (const Row &row : kTable) {
        // The trace lasts until the end of this pass through the loop, so a failure below carries
        // the reason of its own row only.
        SCOPED_TRACE(row.why);
        const EngineTransition t = next(row.from, row.event);
        // EXPECT rather than ASSERT: a wrong state does not hide a wrong action list, and the
        // remaining rows still run.
        EXPECT_EQ(t.state, row.to) << describe(t.state) << " instead of " << describe(row.to);
        EXPECT_EQ(t.actions, row.actions);
    }
}

// The wish shows through only in some phases. Ended, Failed, HandedOver and EndedAtRest are given
// the wish Playing on purpose and must still report Stopped, and Closed must report NotReady
// whatever was wished.
TEST(EngineMachine, ReportsTheModeOfEachState)
{
    struct ModeRow {
        // Built with at's defaults for hand-over, fade and pending end, so the mode is checked
        // against phase and wish alone.
        EngineState state;
        MediaMode mode;
    };
    // Each phase used in kTable appears here. Live takes three rows because there the wish decides
    // the mode. Halted is paired with Paused, the state kTable gives a paused file during its
    // reload, so the mode must stay Paused meanwhile.
    const ModeRow rows[] = {
        {at(P::Closed, W::Playing), MediaMode::NotReady},  {at(P::Live, W::Playing), MediaMode::Playing},
        {at(P::Live, W::Paused), MediaMode::Paused},       {at(P::Live), MediaMode::Stopped},
        {at(P::Halted, W::Paused), MediaMode::Paused},     {at(P::Ended, W::Playing), MediaMode::Stopped},
        {at(P::Failed, W::Playing), MediaMode::Stopped},   {at(P::HandedOver, W::Playing), MediaMode::Stopped},
        {at(P::EndedAtRest, W::Playing), MediaMode::Stopped},
    };
    // These rows carry no reason text, so the described state is what identifies the one that
    // failed.
    for (const ModeRow &row : rows)
        EXPECT_EQ(modeOf(row.state), row.mode) << describe(row.state);
}

} // namespace

// The pipeline's side of the engine's machine: each command or event goes
// through next(), and the actions it returns are carried out here, in order.

#include "Pipeline.h"

#include "EngineLog.h"
#include "PlayerError.h"

bool Pipeline::apply(EngineEvent event)
{
    const EngineTransition t = next(state, event);
    if (!(t.state == state))
        qCDebug(engineLog).nospace() << "transition " << nameOf(event) << ": " << nameOf(state.phase) << "/"
                                     << int(state.wish) << " -> " << nameOf(t.state.phase) << "/" << int(t.state.wish)
                                     << " hand-over " << int(t.state.handOver) << " fade " << int(t.state.fade);
    state = t.state;
    bool ended = false;
    for (const EngineAction action : t.actions)
        ended = perform(action) || ended;
    return ended;
}

bool Pipeline::perform(EngineAction action)
{
    switch (action) {
    case EngineAction::RaiseNotOpen:
        throw PlayerError(QString::fromLatin1(kNoDeviceOpen));
    case EngineAction::FadeOut:
        fader.fadeOut(playbin);
        break;
    case EngineAction::FadeIn:
        fader.fadeInNext();
        break;
    case EngineAction::Teardown:
        teardownFile();
        break;
    case EngineAction::SeekToStart:
        seekToStart();
        break;
    case EngineAction::ResetPosition:
        lastPositionMs = 0;
        break;
    case EngineAction::StartPlaying:
        startPlaying();
        break;
    case EngineAction::Resume:
        resume();
        break;
    case EngineAction::HoldPaused:
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        waitForState();
        break;
    case EngineAction::RestAtEnd:
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        break;
    case EngineAction::AnswerNearEnd:
        withdrawNearEnd();
        break;
    case EngineAction::ReturnToFadeStart:
        returnToFadeStart();
        break;
    case EngineAction::ReturnToFadeStartIfJoinedDuringFade:
        // The file handed over may begin while the fade plays out: the pause
        // belongs to the file the fade began in, held at once where the
        // resume will start.
        if (!handOver.taken().isEmpty() && fader.streamChangedSinceFadeOut())
            returnToFadeStart();
        break;
    case EngineAction::RestOnOwnFile:
        restOnOwnFile();
        break;
    case EngineAction::HaltStreaming:
        haltStreaming();
        break;
    case EngineAction::KeepEnd:
        keepEnd();
        break;
    case EngineAction::ReportEnd:
        return true;
    case EngineAction::SeekToTarget:
        seekToTarget();
        break;
    case EngineAction::FadeInAfterSeek:
        fader.fadeInAfterFlush();
        break;
    case EngineAction::LogNoSeek:
        qCInfo(engineLog) << "no seek:" << name << "is not held at a place to move from (" << nameOf(state.phase)
                          << ")";
        break;
    case EngineAction::DropEnd:
        // An end that reached the bus while the sinks stopped came after the
        // user's Stop: it must not end the file, nor move the list on.
        busEvents.drop(GST_MESSAGE_EOS);
        break;
    }
    return false;
}

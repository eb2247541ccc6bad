#pragma once

#include "BusEvents.h"
#include "EngineMachine.h"
#include "Fader.h"
#include "FileGate.h"
#include "GstMediaDevice.h"
#include "HandOver.h"
#include "LostErrorTracer.h"
#include "PipelinePhase.h"
#include "Sinks.h"
#include "SoundHold.h"

#include <QString>

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The playbin that plays the open file, and the file's state: one phase the
// pipeline's handling moves, and the user's wish kept apart from it. Every
// operation runs on the engine's thread; streaming threads only post bus
// events, which reach that thread through post.
class Pipeline {
public:
    using Poster = std::function<void(std::function<void()>)>;
    // post: runs a task later on the engine's thread; any thread may call it.
    Pipeline(MediaSinks sinks, Poster post);
    ~Pipeline();

    // Lets go of the playbin; on the engine's thread, before the last
    // reference to the pipeline goes.
    void teardown();

    // Loads GStreamer and builds the playbin; a failure waits for open.
    void build();
    bool built() const { return playbin || initError; }

    void open(const QString &path);
    // The same, for a file whose turn comes later: its sound is held back
    // until it plays.
    void openAhead(const QString &path);
    void close();
    void play();
    void pause();
    void stop();
    // Moves to targetMs (past the length: to the end) as the machine says
    // for the file's state; a file that cannot move stays, and the log says
    // why.
    void seek(std::int32_t targetMs);

    bool isOpen() const { return state.phase != PipelinePhase::Closed; }
    MediaMode mode() const;
    std::int32_t positionMs() const;
    std::int32_t lengthMs() const;
    // The same, without keeping what the pipeline answers: right after a
    // hand-over the sinks still play the file before, and a length kept then
    // would make play take a position of that file for this one's end.
    std::int32_t peekLengthMs() const;
    bool hasEnded() const { return state.endToReport; }
    std::optional<PlaybackError> takePlaybackError() { return std::exchange(playbackError, std::nullopt); }
    void setEndListener(std::function<void()> listener) { endListener = std::move(listener); }
    void announceEnd()
    {
        if (state.endToReport && endListener)
            endListener();
    }
    void prepareNext(const QString &path);
    // The file prepared, when it would take the ordinary way after this one
    // and was found playable near the end: the device may open it ahead.
    QString openAheadPath() const { return worthOpeningAhead; }
    // The player's picture window shows a video's picture (unless a video
    // sink was given). Before the first open.
    void useVideoOutput(VideoOutput *output);
    // At each look at the position while the file plays: a position that
    // stops moving first lets a waiting hand-over go on from what is known,
    // then gives the file up as failed. True when that ended the file.
    bool watchProgress();

private:
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data);
    static void onAboutToFinish(GstElement *playbin, gpointer data);
    // The engine thread's side of the bus: each event is handled once, here or
    // by an operation that must see it first; a stale one is dropped.
    void takeBusEvents();
    // Handles the events waiting now; true when one ended the file.
    bool handleWaitingEvents();
    bool handle(GstMessage *message);
    // Tells the listener once the engine's thread is free, unless play, stop or
    // another file has made the end old news by then.
    void announceEndLater();

    QString errorText(GstMessage *message) const;
    // A failure of the sound output is raised as SoundOutputError.
    [[noreturn]] void failOpen(const QString &message, bool soundOutput = false);
    void waitForPreroll();
    void requireSomethingToPlay();
    void waitForState();
    void withdrawNearEnd();
    // Answers a waiting question with the file prepared, if it may follow.
    void answerHandOver();
    // The next file as the gate finds it; null when refused.
    std::shared_ptr<const PlayableFile> vouchForNext(const QByteArray &next) const;
    // A video, or a run in its file's own format, is followed the ordinary way.
    bool mayJoinAnything() const;
    void weighOpeningAhead(const QString &path, const QByteArray &next);
    std::int32_t earliestEndMs() const;
    void startPlaying();
    // Halts the streaming threads after a failure, letting go the one a
    // hand-over holds.
    void haltStreaming();
    void resume();
    void seekToStart();
    void seekToTarget();
    // Lets go of the open file: NULL, and what it posted dropped.
    void teardownFile();
    // Through the machine: the transition, then its actions in order; true
    // when one ended the file.
    bool apply(EngineEvent event);
    bool perform(EngineAction action);
    // Before a resume: back to where the fade out began.
    void returnToFadeStart();
    // Holds the open file again, prerolled at its start, dropping what
    // followed it in the pipeline.
    void reloadOwnFile();
    // The end the file reaches: where the position reads from then on.
    void keepEnd();
    // A new stream reached the sinks: when it is the file handed over, the
    // pipeline went on into it and the open file ended (true).
    bool join();
    // Keeps the file handed over running as the open file.
    void adopt(const QByteArray &fileSystemPath);
    // Stops what followed the open file and holds the open file again.
    void restOnOwnFile();
    // Sends the sound to sink (faded), in that format.
    void useAudioSink(GstElement *sink, OutputFormat format);
    // READY with the open file's URI again; the streaming threads must be
    // free (the hand-over withdrawn).
    void holdOwnFileInReady();

    MediaSinks sinks;
    // Every audio sink sits behind it: Pause, Stop and a change of file fade
    // out, and a resume fades back in.
    Fader fader;
    // Bus events from streaming threads are handled on the engine's thread.
    Poster post;
    GstElement *playbin = nullptr;
    // The sink the sound ends in, within playbin's (held for positions).
    GstElement *audioSink = nullptr;
    // What audioSink is sent: only where that is one format whatever file
    // plays may another file join the one playing.
    OutputFormat outputFormat = OutputFormat::Integer16;
    GstBus *bus = nullptr;
    std::optional<QString> initError;
    std::unique_ptr<PostedErrorLog> postedErrors;
    BusEvents busEvents;
    // Each opened or closed file gets its own number; an event stamped with
    // an earlier one is dropped.
    std::atomic<std::uint64_t> generation{0};

    // The phase, the user's wish, the hand-over's stage and the fade, changed
    // only through apply. hasEnded's answer is its endToReport.
    EngineState state;
    QString name;
    // MIDI resumes where its synthesiser stands: a seek would silence the
    // notes sounding.
    bool playsMidi = false;
    // The open file, as the file system names it and as a URI.
    QByteArray openPath;
    QByteArray openUri;
    // What the gate made of the open file, and of the file handed over to
    // follow it (set before the hand-over's answer, read by the streaming
    // thread after it).
    std::shared_ptr<const PlayableFile> openFile;
    std::shared_ptr<const PlayableFile> nextFile;
    // A file with a picture takes the ordinary way to the next one.
    bool hasVideo = false;
    HandOver handOver;
    SoundHold soundHold;
    bool holdsSound = false;
    // The prepared file last weighed for opening ahead, and the answer.
    QString weighedAhead;
    QString worthOpeningAhead;
    // Whether the WAV about to be read must be pushed to its parser.
    std::atomic<bool> pushWav{true};
    // The file the pipeline went on into (HandedOver).
    QByteArray runningPath;
    std::optional<PlaybackError> playbackError;
    // Unknown (-1) until the pipeline or the file's end tells it.
    mutable std::int32_t knownLengthMs = -1;
    // The last position read, for the moments the pipeline cannot answer
    // (during a seek or a state change).
    mutable std::int32_t lastPositionMs = 0;
    // Where the seek under way goes.
    std::int32_t seekTargetMs = 0;
    std::function<void()> endListener;
    // Where and since when the position stood still while playing.
    std::int32_t stillAtMs = -1;
    gint64 stillSinceUs = 0;
};

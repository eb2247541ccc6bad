#pragma once

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

// Fades the sound out and in over a few milliseconds, so Pause, Stop and a
// change of file make no click, and a resume after them none either. The
// fade is applied to the samples on their way into the sink, one gain per
// frame; between fades the samples pass untouched and cost nothing, and
// nothing else is ever faded, so a file starts and ends as it was written.
//
// The sound server holds what the sink was given for a while, so a fade made
// at the sink's input is heard only that much later: fadeOut waits until the
// pipeline's position has passed the faded samples before it returns.
//
// What the sink was given from a fade out's start on is kept as it was before
// the fade. A stream that resumes where it stands, with no seek back (MIDI,
// whose synthesiser cannot go back without silencing its notes), may have it
// played again at the resume, after the silence the server still held: the
// stream's segment moves on by its length, so the position reads what is
// heard and nothing of the file is lost. A seek's flush, a new stream or the
// stream's end lets it go.
class Fader {
public:
    Fader() = default;
    ~Fader();
    Fader(const Fader &) = delete;
    Fader &operator=(const Fader &) = delete;

    // Fades what sink is given from now on; sink must take interleaved
    // 16-bit or float samples (the output formats), others pass unfaded. Takes
    // the caller's reference to sink and returns it with one of its own.
    // Only while the pipeline is stopped (NULL or READY). outputLatencyUs:
    // how long the sink's output still holds what its position has passed.
    GstElement *wrap(GstElement *sink, gulong outputLatencyUs);

    // Fades the sound out from the next sample the sink is given, and
    // returns once that has been heard, or at once when nothing is flowing.
    // engine thread, while the pipeline plays.
    void fadeOut(GstElement *pipeline);
    // After fadeOut, the next sample the sink is given starts a fade in;
    // without one, nothing.
    void fadeInNext();
    // The next fade in begins with what the last fade out silenced, played
    // again from where that fade began (for a resume with no seek back).
    void replaySilencedAtFadeIn();
    // Where the last fade out began (stream time), while the sound is faded
    // out; none otherwise. The faded samples the server still held are
    // silent, so a resume from here loses nothing.
    GstClockTime fadedFrom();
    // Whether the next file's stream began since the last fade out was
    // placed: that fade began in the file before.
    bool streamChangedSinceFadeOut();
    // For a seek while the sound is faded out: the first sample after the
    // seek's flush fades in (none that flows before it, still the old
    // place's, does). False: a seek that did not happen takes it back.
    void fadeInAfterFlush(bool armed = true);
    // A seek moved the stream: where the last fade out began is no place to
    // resume from any more.
    void forgetFadeStart();

private:
    enum class Request { None, FadeOut, FadeIn };
    enum class Level { Unity, FadingOut, Silent, FadingIn };

    static GstPadProbeReturn onData(GstPad *pad, GstPadProbeInfo *info, gpointer data);
    void noteFormat(GstEvent *caps);
    void noteNewStream();
    GstPadProbeReturn onBuffer(GstPad *pad, GstPadProbeInfo *info);
    void startRamp(GstClockTime streamTime, Level fading);
    void applyGain(GstPadProbeInfo *info, GstClockTime streamTime);
    template <typename Sample> void scale(Sample *samples, gsize frames, GstClockTime streamTime) const;
    double gainAt(GstClockTime streamTime) const;
    void settle(Level level);
    bool soundFlows() const;
    void keep(GstBuffer *buffer);
    void dropKept();
    // On the streaming thread, before the first buffer after a resume.
    void replayKept(GstPad *pad, GstClockTime resumePts, std::vector<GstBuffer *> replay);

    gulong heardLatencyUs = 0;
    GstPad *input = nullptr;

    // Read by the streaming thread without the lock, so a buffer between
    // fades passes with no more than this one load.
    std::atomic<bool> untouched{true};
    std::mutex lock;
    std::condition_variable placed;
    // Below, guarded by lock. The streaming thread places each requested
    // fade at the first buffer it hands on afterwards.
    Request request = Request::None;
    Level level = Level::Unity;
    // Stream time at which the current ramp ends; none at unity.
    GstClockTime rampEnd = GST_CLOCK_TIME_NONE;
    // The input's format.
    GstAudioFormat format = GST_AUDIO_FORMAT_UNKNOWN;
    int rate = 0;
    int channels = 0;
    bool streamChangedSinceFadeOut_ = false;
    // The samples from the last fade out's start on, unfaded, while kept.
    std::vector<GstBuffer *> kept;
    GstClockTime keptDuration = 0;
    bool keeping = false;
    bool replayAtFadeIn = false;
    bool fadeInAtFlush = false;
};

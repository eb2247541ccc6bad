// A move within the open file: through the machine, with the fades, the
// hand-over taken up afresh at the new place, and the end past it.

#include "Pipeline.h"

#include "PipelineShared.h"
#include "EngineLog.h"
#include "Sinks.h"

using namespace pipeline;

namespace {

// What the pipeline says of seeking in the open file; MIDI's parser says it
// cannot, yet moves (from the file's start, so the notes sounding at the
// target sound there), so its answer is not asked.
bool saysSeekable(GstElement *playbin)
{
    GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(playbin, query))
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(query);
    return seekable;
}

} // namespace

void Pipeline::seek(std::int32_t targetMs)
{
    if (handleWaitingEvents())
        announceEndLater();
    if (state.phase == PipelinePhase::Live && !playsMidi && !saysSeekable(playbin)) {
        qCInfo(engineLog) << "no seek:" << name << "cannot move (its source or format does not seek)";
        return;
    }
    const std::int32_t length = state.phase == PipelinePhase::Closed ? 0 : lengthMs();
    seekTargetMs = std::max(targetMs, 0);
    const bool pastEnd = length > 0 && seekTargetMs >= length;
    qCDebug(engineLog) << "seek to" << seekTargetMs << "of" << length << (pastEnd ? "(past the end)" : "");
    if (apply(pastEnd ? EngineEvent::SeekPastEnd : EngineEvent::Seek))
        announceEndLater();
}

// The seek waits for the thread a waiting question holds, so the question is
// let go first; a file already handed over follows the open one in the
// pipeline, where a seek would throw it away, so the open file is held again
// first. Either way the next file is prepared afresh near the new end.
void Pipeline::seekToTarget()
{
    fader.forgetFadeStart();
    handOver.withdraw();
    const bool reloaded = !handOver.taken().isEmpty();
    if (reloaded)
        reloadOwnFile();
    // After a flushing seek the desktop sink drops the first samples it is
    // given; starting that much earlier, the target is heard.
    const GstClockTime lost = sinks.audio.isEmpty() && state.wish == UserWish::Playing ? kDesktopSinkSeekLoss : 0;
    const GstClockTime target = GstClockTime(seekTargetMs) * GST_MSECOND;
    const GstClockTime from = target > lost ? target - lost : 0;
    const bool moved = gst_element_seek_simple(
        playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(from));
    handOver.begin();
    if (!moved) {
        qCInfo(engineLog) << "no seek:" << name << "refused to move to" << seekTargetMs << "ms";
        fader.fadeInAfterFlush(false);
        fader.fadeInNext();
    } else {
        lastPositionMs = seekTargetMs;
        stillAtMs = -1;
    }
    if (reloaded && state.wish == UserWish::Playing)
        gst_element_set_state(playbin, GST_STATE_PLAYING);
    else if (state.wish != UserWish::Playing)
        waitForState();
}

// The fader on a real sink: a steady level runs through appsrc ! appsink in
// real time, is faded out and back in, and what reached the sink is read back
// frame by frame.

#include "Fader.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// A third of a ramp, so each ramp runs across buffers as a sink's do.
constexpr int kBufferFrames = kRate / 300; // 3.3 ms
constexpr int kBuffers = 450;              // 1.5 s
constexpr int kRampFrames = kRate / 100;   // the fader's 10 ms
constexpr int kRampSlack = 5;
// The largest change between neighbouring frames of a ramp, against the
// level; a smooth 441-frame ramp moves about 0.0023 a frame.
constexpr double kMaxStep = 0.01;
// "At once" against "never"; no speed is asserted.
constexpr auto kPrompt = std::chrono::seconds(1);
// One frame's time, rounded up.
constexpr GstClockTime kFrameTime = GST_SECOND / kRate + 1;

enum class Kind { S16, F32, S32 };

struct FormatCase {
    const char *format;
    Kind kind;
    bool faded;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.format; }

int bytesOf(Kind kind) { return kind == Kind::S16 ? 2 : 4; }

struct Frame {
    GstClockTime at;
    double left, right; // against the pushed level
};

// Half scale in each format, and a sample read back against it.
template <typename Sample> Sample half()
{
    if constexpr (std::is_floating_point_v<Sample>)
        return Sample(0.5);
    else
        return Sample(1) << (8 * sizeof(Sample) - 2);
}

template <typename Sample> void fillHalf(guint8 *data, gsize samples)
{
    const Sample v = half<Sample>();
    for (gsize i = 0; i < samples; ++i)
        std::memcpy(data + i * sizeof v, &v, sizeof v);
}

template <typename Sample> double readLevel(const guint8 *data)
{
    Sample v;
    std::memcpy(&v, data, sizeof v);
    return double(v) / double(half<Sample>());
}

void fillHalf(Kind kind, guint8 *data, gsize samples)
{
    kind == Kind::S16   ? fillHalf<gint16>(data, samples)
    : kind == Kind::F32 ? fillHalf<float>(data, samples)
                        : fillHalf<gint32>(data, samples);
}

double readLevel(Kind kind, const guint8 *data)
{
    return kind == Kind::S16   ? readLevel<gint16>(data)
           : kind == Kind::F32 ? readLevel<float>(data)
                               : readLevel<gint32>(data);
}

class FaderTest : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override
    {
        gst_init(nullptr, nullptr);
        pipeline = gst_pipeline_new(nullptr);
        source = gst_element_factory_make("appsrc", nullptr);
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        ASSERT_TRUE(source && sink);
        GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GetParam().format, "rate",
                                            G_TYPE_INT, kRate, "channels", G_TYPE_INT, kChannels, "layout",
                                            G_TYPE_STRING, "interleaved", nullptr);
        // Blocking with a short queue paces the pusher by the sink's clock.
        g_object_set(source, "format", GST_FORMAT_TIME, "caps", caps, "block", TRUE, "max-bytes",
                     guint64(12 * kBufferFrames * kChannels * bytesOf(GetParam().kind)), nullptr);
        gst_caps_unref(caps);
        g_object_set(sink, "sync", TRUE, "emit-signals", TRUE, nullptr);
        g_signal_connect(sink, "new-sample", G_CALLBACK(&FaderTest::onSample), this);
        sink = fader.wrap(sink, 0);
        gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
        const bool linked = gst_element_link(source, sink);
        gst_object_unref(sink);
        ASSERT_TRUE(linked);
    }
    void TearDown() override
    {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }

    static GstFlowReturn onSample(GstElement *sink, gpointer data)
    {
        auto *self = static_cast<FaderTest *>(data);
        GstSample *sample = nullptr;
        g_signal_emit_by_name(sink, "pull-sample", &sample);
        if (!sample)
            return GST_FLOW_ERROR;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const Kind kind = self->GetParam().kind;
            const gsize frameBytes = gsize(kChannels * bytesOf(kind));
            std::lock_guard<std::mutex> guard(self->lock);
            for (gsize i = 0; i < map.size / frameBytes; ++i) {
                const guint8 *frame = map.data + i * frameBytes;
                self->frames.push_back({GST_BUFFER_PTS(buffer) + gst_util_uint64_scale_int(i, GST_SECOND, kRate),
                                        readLevel(kind, frame), readLevel(kind, frame + bytesOf(kind))});
            }
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    void push()
    {
        const gsize size = gsize(kBufferFrames * kChannels * bytesOf(GetParam().kind));
        for (int n = 0; n < kBuffers; ++n) {
            GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_WRITE);
            fillHalf(GetParam().kind, map.data, size / bytesOf(GetParam().kind));
            gst_buffer_unmap(buffer, &map);
            GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_int(guint64(n) * kBufferFrames, GST_SECOND, kRate);
            GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(kBufferFrames, GST_SECOND, kRate);
            GstFlowReturn ret = GST_FLOW_OK;
            g_signal_emit_by_name(source, "push-buffer", buffer, &ret);
            gst_buffer_unref(buffer);
            if (ret != GST_FLOW_OK)
                return;
        }
        GstFlowReturn ret = GST_FLOW_OK;
        g_signal_emit_by_name(source, "end-of-stream", &ret);
    }

    GstClockTime position() const
    {
        gint64 at = -1;
        return gst_element_query_position(pipeline, GST_FORMAT_TIME, &at) ? GstClockTime(at) : GST_CLOCK_TIME_NONE;
    }
    // Waits, up to a generous bound, until the sound has played up to time.
    bool playedTo(GstClockTime time) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            const GstClockTime at = position();
            if (GST_CLOCK_TIME_IS_VALID(at) && at >= time)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    Fader fader; // outlives the pipeline, whose streaming thread calls it
    GstElement *pipeline = nullptr;
    GstElement *source = nullptr;
    std::mutex lock;
    std::vector<Frame> frames;
};

// The first frame from `from` on whose left level meets `pred`; frames.size() if none.
template <typename Pred> size_t findFrom(const std::vector<Frame> &frames, size_t from, Pred pred)
{
    while (from < frames.size() && !pred(frames[from].left))
        ++from;
    return from;
}

// A ramp from frame a to frame b moves one way in small steps.
void expectSmooth(const std::vector<Frame> &frames, size_t a, size_t b, int direction, const char *what)
{
    for (size_t i = a + 1; i <= b && i < frames.size(); ++i) {
        const double step = (frames[i].left - frames[i - 1].left) * direction;
        ASSERT_GE(step, 0.0) << what << " turns back at frame " << i;
        ASSERT_LE(step, kMaxStep) << what << " steps by " << step << " at frame " << i;
    }
}

TEST_P(FaderTest, FadesOutToSilenceAndBackInWithoutAClick)
{
    std::thread pusher;
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    pusher = std::thread([this] { push(); });
    const bool playing = gst_element_get_state(pipeline, nullptr, nullptr, 2 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;

    // Faded out well inside the sound, and back in well after.
    const bool reachedOut = playedTo(300 * GST_MSECOND);
    const GstClockTime askedOut = position();
    const auto start = std::chrono::steady_clock::now();
    fader.fadeOut(pipeline);
    const auto took = std::chrono::steady_clock::now() - start;
    const GstClockTime returnedAt = position();
    const GstClockTime fadedFrom = fader.fadedFrom();

    const bool reachedIn = GST_CLOCK_TIME_IS_VALID(returnedAt) && playedTo(returnedAt + 200 * GST_MSECOND);
    const GstClockTime askedIn = position();
    fader.fadeInNext();

    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *end =
        gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    pusher.join();

    ASSERT_TRUE(playing);
    ASSERT_TRUE(reachedOut);
    ASSERT_TRUE(reachedIn);
    ASSERT_TRUE(ended);
    EXPECT_LT(took, kPrompt);
    ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(askedOut) && GST_CLOCK_TIME_IS_VALID(askedIn));
    ASSERT_EQ(frames.size(), size_t(kBuffers * kBufferFrames));
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].left, frames[i].right) << "channels differ at frame " << i;

    if (!GetParam().faded) {
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(frames[i].left, 1.0) << "changed at frame " << i;
        return;
    }

    // Full level, the fall, silence, the rise, full level: the fall runs from
    // its last full frame to its first silent one, the rise the other way.
    const size_t firstDown = findFrom(frames, 0, [](double v) { return v != 1.0; });
    ASSERT_GT(firstDown, 0u) << "not at full from the start";
    const size_t fallFrom = firstDown - 1;
    const size_t fallEnd = findFrom(frames, 0, [](double v) { return v == 0.0; });
    ASSERT_LT(fallEnd, frames.size()) << "the sound never fell silent";
    const size_t riseFrom = findFrom(frames, fallEnd, [](double v) { return v != 0.0; }) - 1;
    const size_t riseEnd = findFrom(frames, riseFrom, [](double v) { return v == 1.0; });
    ASSERT_LT(riseEnd, frames.size()) << "the sound never came back";
    EXPECT_NEAR(double(fallEnd - fallFrom), kRampFrames, kRampSlack);
    EXPECT_NEAR(double(riseEnd - riseFrom), kRampFrames, kRampSlack);
    expectSmooth(frames, fallFrom, fallEnd, -1, "the fall");
    expectSmooth(frames, riseFrom, riseEnd, +1, "the rise");
    for (size_t i = riseEnd; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].left, 1.0) << "not back at full at frame " << i;

    // The fall starts with what the sink was next given and is heard before
    // fadeOut returns; the silence lasts until the fade in is asked for.
    EXPECT_GE(frames[fallFrom].at, askedOut);
    ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(returnedAt));
    EXPECT_GE(returnedAt, frames[fallEnd].at);
    EXPECT_GE(frames[riseFrom].at, askedIn);
    ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(fadedFrom));
    EXPECT_LE(std::abs(GstClockTimeDiff(fadedFrom - frames[fallFrom].at)), GstClockTimeDiff(kFrameTime));
}

// A resume with no seek back (a MIDI file's): what the fade out silenced is
// played again from where the fade began, fading in as the fade out fell, so
// every frame is heard whole once and none is lost; the stream then goes on
// where it stood. A format passed unfaded is played once.
TEST_P(FaderTest, AResumeWithNoSeekPlaysAgainWhatTheFadeSilenced)
{
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    std::thread pusher([this] { push(); });
    // Faded out well inside the sound; resumed after some silence was heard.
    const bool reachedOut = playedTo(300 * GST_MSECOND);
    fader.fadeOut(pipeline);
    const GstClockTime fadedFrom = fader.fadedFrom();
    const GstClockTime returnedAt = position();
    const bool reachedIn = GST_CLOCK_TIME_IS_VALID(returnedAt) && playedTo(returnedAt + 100 * GST_MSECOND);
    fader.replaySilencedAtFadeIn();
    fader.fadeInNext();
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *end =
        gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    pusher.join();
    ASSERT_TRUE(reachedOut);
    ASSERT_TRUE(reachedIn);
    ASSERT_TRUE(ended);
    if (!GetParam().faded) {
        // Passed unfaded, nothing was silenced: nothing is played again.
        ASSERT_EQ(frames.size(), size_t(kBuffers * kBufferFrames));
        return;
    }
    ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(fadedFrom));

    // Each written frame's levels, in the order heard.
    std::vector<std::vector<double>> heard(size_t(kBuffers * kBufferFrames));
    size_t wentBack = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const size_t index = size_t(gst_util_uint64_scale_int_round(frames[i].at, kRate, GST_SECOND));
        ASSERT_LT(index, heard.size());
        heard[index].push_back(frames[i].left);
        if (i > 0 && frames[i].at < frames[i - 1].at)
            ++wentBack;
    }
    EXPECT_EQ(wentBack, 1u) << "played again once, then on in order";
    const size_t fadeStart = size_t(gst_util_uint64_scale_int_round(fadedFrom, kRate, GST_SECOND));
    for (size_t index = 0; index < heard.size(); ++index) {
        const std::vector<double> &levels = heard[index];
        ASSERT_FALSE(levels.empty()) << "frame " << index << " never reached the sink";
        double whole = 0.0;
        for (double level : levels)
            whole = std::max(whole, level);
        if (index >= fadeStart && index < fadeStart + size_t(kRampFrames)) {
            // Heard fading out, then fading in: together, once whole.
            ASSERT_EQ(levels.size(), 2u) << "frame " << index;
            EXPECT_NEAR(levels[0] + levels[1], 1.0, 0.01) << "frame " << index;
        } else {
            EXPECT_EQ(whole, 1.0) << "frame " << index << " never heard whole";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FaderTest,
                         ::testing::Values(FormatCase{"S16LE", Kind::S16, true}, FormatCase{"F32LE", Kind::F32, true},
                                           FormatCase{"S32LE", Kind::S32, false}),
                         [](const auto &info) { return std::string(info.param.format); });

} // namespace

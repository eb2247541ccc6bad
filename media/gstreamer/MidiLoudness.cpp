#include "MidiLoudness.h"

#include "MidiReader.h"
#include "MidiRendering.h"
#include "MidiSynth.h"
#include "SoundFontBank.h"

#include <QLoggingCategory>

#include <gst/app/gstappsrc.h>

#include <ebur128.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>

Q_LOGGING_CATEGORY(midiLoudnessLog, "player.media.midiloudness", QtWarningMsg)

namespace {

// ReplayGain 2.0's reference: a well-mastered track's integrated loudness.
constexpr double kReferenceLufs = -18.0;
// A file measured quieter than this is not raised further: a file of near
// silence is left near silent rather than raised into its reverb. A loud
// one is brought down as far as it takes (sixteen parts of full chords on a
// large font render near +9 LUFS).
constexpr double kLargestRaiseDb = 24.0;
constexpr double kLargestCutDb = 48.0;
// What the synthesiser writes, whatever the file.
constexpr unsigned kRate = 44100;
constexpr unsigned kChannels = 2;
// A first estimate is good once this much of the file is measured; until
// then, and after it, a new one every half second of the file.
constexpr double kFirstEstimateSeconds = 30.0;
constexpr double kEstimateStepSeconds = 0.5;

// The window of momentary loudness, and of the gate's blocks.
constexpr double kMomentarySeconds = 0.4;

// The linear gain that brings a loudness to the reference.
float gainFor(double lufs)
{
    const double changeDb = std::clamp(kReferenceLufs - lufs, -kLargestCutDb, kLargestRaiseDb);
    return float(std::pow(10.0, changeDb / 20.0));
}

GstElement *element(const char *factory, const char *name)
{
    return gst_element_factory_make(factory, name);
}

// A render readied once serves file after file; one is kept between
// measures.
std::mutex spareLock;
GstElement *spare = nullptr;

GstElement *newRender()
{
    registerMidiSynth();
    GstElement *source = element("appsrc", "file");
    GstElement *parse = element("midiparse", nullptr);
    GstElement *synth = element(kMidiSynthFactory, "synth");
    GstElement *sink = element("fakesink", nullptr);
    if (!source || !parse || !synth || !sink) {
        for (GstElement *made : {source, parse, synth, sink})
            if (made)
                gst_object_unref(gst_object_ref_sink(made));
        return nullptr;
    }
    GstElement *render = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("midi-loudness")));
    // The same synthesiser at the same gain as the one that plays the file.
    g_object_set(synth, kMidiSynthGainProperty, kMidiSynthGain, nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    GstCaps *caps = gst_caps_new_empty_simple("audio/midi");
    g_object_set(source, "caps", caps, "format", GST_FORMAT_BYTES, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(render), source, parse, synth, sink, nullptr);
    gst_element_link_many(source, parse, synth, sink, nullptr);
    return render;
}

GstElement *takeRender()
{
    {
        std::lock_guard<std::mutex> guard(spareLock);
        if (spare)
            return std::exchange(spare, nullptr);
    }
    return newRender();
}

// READY has stopped its thread and keeps the soundfont loaded.
void giveBack(GstElement *render)
{
    {
        std::lock_guard<std::mutex> guard(spareLock);
        if (!spare) {
            spare = render;
            return;
        }
    }
    gst_element_set_state(render, GST_STATE_NULL);
    gst_object_unref(render);
}

// The measures begun most recently, with the bytes each measures: the file
// prepared to play next, and the one playing. Never freed: nothing is torn
// down at exit.
constexpr std::size_t kKnownFiles = 3;
// A MIDI file larger than this is not read ahead (real ones are far smaller).
constexpr off_t kLargestFileAhead = 16 << 20;
struct Known {
    std::mutex lock;
    std::deque<std::pair<GBytes *, std::shared_ptr<MidiLoudness>>> measures;
    QByteArray lastAhead;
};
Known &known()
{
    static Known *all = new Known;
    return *all;
}

// Reads exactly size bytes, or fails.
bool readFully(int fd, guint8 *into, gsize size)
{
    gsize got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n <= 0)
            return false;
        got += gsize(n);
    }
    return true;
}

// The whole of a regular file that starts as a MIDI file does, read without
// waiting on anything that is not one (a FIFO named like a MIDI file), and
// only its first bytes when it is another kind; null then.
GBytes *readMidiFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    guint8 head[4] = {};
    GBytes *bytes = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 4 && info.st_size <= kLargestFileAhead &&
        readFully(fd, head, sizeof head) && std::memcmp(head, "MThd", 4) == 0) {
        const gsize size = gsize(info.st_size);
        auto *data = static_cast<guint8 *>(g_malloc(size));
        std::memcpy(data, head, sizeof head);
        if (readFully(fd, data + sizeof head, size - sizeof head))
            bytes = g_bytes_new_take(data, size);
        else
            g_free(data);
    }
    ::close(fd);
    return bytes;
}

GstPad *renderedPad(GstElement *render)
{
    GstElement *synth = gst_bin_get_by_name(GST_BIN(render), "synth");
    GstPad *pad = gst_element_get_static_pad(synth, "src");
    gst_object_unref(synth);
    return pad;
}

} // namespace

std::shared_ptr<MidiLoudness> MidiLoudness::measure(GBytes *file)
{
    // The time the first sound waits for an estimate counts from when the
    // render can begin: the very first file may come before the font is in.
    if (!soundfontbank::waitUntilLoaded())
        return nullptr;
    ebur128_state *meter = ebur128_init(kChannels, kRate, EBUR128_MODE_I);
    GstElement *render = meter ? takeRender() : nullptr;
    if (!render) {
        if (meter)
            ebur128_destroy(&meter);
        return nullptr;
    }
    std::shared_ptr<MidiLoudness> self(new MidiLoudness);
    self->meter = meter;
    self->began = std::chrono::steady_clock::now();
    self->render = render;
    GstPad *rendered = renderedPad(render);
    self->probe =
        gst_pad_add_probe(rendered, GST_PAD_PROBE_TYPE_BUFFER, &MidiLoudness::onRendered, self.get(), nullptr);
    gst_object_unref(rendered);
    GstBus *bus = gst_element_get_bus(render);
    gst_bus_set_sync_handler(bus, &MidiLoudness::onBusMessage, self.get(), nullptr);
    gst_object_unref(bus);

    // Running, the source takes the file and its end; stopped, it drops them.
    if (gst_element_set_state(render, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        self->publish(true);
        return self;
    }
    GstElement *source = gst_bin_get_by_name(GST_BIN(render), "file");
    gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_new_wrapped_bytes(file));
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    gst_object_unref(source);
    return self;
}

std::shared_ptr<MidiLoudness> MidiLoudness::of(GBytes *file)
{
    Known &all = known();
    {
        std::lock_guard<std::mutex> guard(all.lock);
        for (const auto &[bytes, loudness] : all.measures)
            if (g_bytes_equal(bytes, file))
                return loudness;
    }
    std::shared_ptr<MidiLoudness> made = measure(file);
    if (!made)
        return nullptr;
    std::pair<GBytes *, std::shared_ptr<MidiLoudness>> oldest;
    {
        std::lock_guard<std::mutex> guard(all.lock);
        all.measures.emplace_back(g_bytes_ref(file), made);
        if (all.measures.size() > kKnownFiles) {
            oldest = std::move(all.measures.front());
            all.measures.pop_front();
        }
    }
    // Its render stops outside the lock.
    if (oldest.first)
        g_bytes_unref(oldest.first);
    return made;
}

void MidiLoudness::measureAhead(const QByteArray &path)
{
    Known &all = known();
    {
        std::lock_guard<std::mutex> guard(all.lock);
        if (path == all.lastAhead)
            return;
        all.lastAhead = path;
    }
    if (path.isEmpty())
        return;
    std::thread([path] {
        GBytes *file = readMidiFile(path);
        if (!file)
            return;
        // Only what the strict reader vouches for reaches the parser: it
        // would spin for ever on a byte it does not know. A mended file is
        // measured as it will play.
        gsize size = 0;
        const auto *data = static_cast<const char *>(g_bytes_get_data(file, &size));
        MidiReading reading = readMidi(std::string_view(data, size));
        if (reading.verdict == MidiReading::Verdict::Mended) {
            g_bytes_unref(file);
            auto *clean = new std::string(std::move(reading.clean));
            file = g_bytes_new_with_free_func(clean->data(), clean->size(),
                                              [](gpointer held) { delete static_cast<std::string *>(held); }, clean);
        }
        if (reading.verdict != MidiReading::Verdict::Refused)
            of(file);
        g_bytes_unref(file);
    }).detach();
}

MidiLoudness::~MidiLoudness()
{
    // Stops the render's thread before what it writes to goes.
    gst_element_set_state(render, GST_STATE_READY);
    GstPad *rendered = renderedPad(render);
    gst_pad_remove_probe(rendered, probe);
    gst_object_unref(rendered);
    GstBus *bus = gst_element_get_bus(render);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    giveBack(render);
    ebur128_destroy(&meter);
}

GstPadProbeReturn MidiLoudness::onRendered(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    static_cast<MidiLoudness *>(data)->add(GST_PAD_PROBE_INFO_BUFFER(info));
    // Measured, the samples are of no further use.
    return GST_PAD_PROBE_DROP;
}

// The end of the render, or its failure: what is measured then is all there
// will be.
GstBusSyncReply MidiLoudness::onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        static_cast<MidiLoudness *>(data)->publish(true);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void MidiLoudness::add(GstBuffer *buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const size_t frames = map.size / (sizeof(float) * kChannels);
    bool estimateDue = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        ebur128_add_frames_float(meter, reinterpret_cast<const float *>(map.data), frames);
        renderedSeconds += double(frames) / kRate;
        estimateDue = renderedSeconds >= nextEstimateAt;
        if (estimateDue)
            nextEstimateAt = renderedSeconds + kEstimateStepSeconds;
    }
    gst_buffer_unmap(buffer, &map);
    if (estimateDue)
        publish(false);
}

void MidiLoudness::publish(bool finished)
{
    std::lock_guard<std::mutex> guard(lock);
    double lufs = -HUGE_VAL;
    if (ebur128_loudness_global(meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
        gainNow.store(gainFor(lufs), std::memory_order_relaxed);
    if (finished && !done.exchange(true))
        qCInfo(midiLoudnessLog, "whole file measured: %.1f s at %.2f LUFS in %lld ms", renderedSeconds, lufs,
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - began)
                                          .count()));
    if ((finished || renderedSeconds >= kFirstEstimateSeconds) && !firstEstimate) {
        firstEstimate = true;
        estimated.notify_all();
    }
}

void MidiLoudness::waitForFirstEstimate(std::chrono::milliseconds budget)
{
    std::unique_lock<std::mutex> guard(lock);
    estimated.wait_until(guard, began + budget, [this] { return firstEstimate; });
    // On a busy machine the render may not have reached its first gated
    // block (0.4 s) by now: the sound then starts from the loudness of what
    // is rendered, taken over the block it partly fills, not at unity (a
    // dense file on a large font would be heard 20 dB too loud at first).
    // Estimates are published every half second of the file, so what is
    // rendered since the last one is taken in here too.
    double lufs = -HUGE_VAL;
    if (!firstEstimate && renderedSeconds > 0) {
        if (ebur128_loudness_global(meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) {
            gainNow.store(gainFor(lufs), std::memory_order_relaxed);
        } else if (ebur128_loudness_momentary(meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) {
            if (renderedSeconds < kMomentarySeconds)
                lufs += 10.0 * std::log10(kMomentarySeconds / renderedSeconds);
            gainNow.store(gainFor(lufs), std::memory_order_relaxed);
        }
    }
    qCInfo(midiLoudnessLog, "first sound %lld ms after the measure began, %.1f s measured, gain %.2f dB",
           static_cast<long long>(
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                   .count()),
           renderedSeconds, 20.0 * std::log10(double(gain())));
}

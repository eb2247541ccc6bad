/*
 * Plays the samples of a WAV's data chunk through a GStreamer bin with a URI scheme of its own,
 * without a WAV demuxer. Accepting a URI reads the file's facts, points an inner byte source at
 * the chunk and sets a raw audio parser to the sample format; the parser then pulls bytes and
 * sends out timed sound through the bin's one pad. The element must be registered before such a
 * URI is played, and the URI accepted before the byte source starts, since the path, offset and
 * size come from it. Length queries are answered from the header's figures.
 */
#include "WavSampleSource.h"

#include "FileChecks.h"

#include <gst/audio/audio.h>
#include <gst/base/gstbasesrc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char kScheme[] = "playerwavsamples";
constexpr const char kFileScheme[] = "file";

// The speakers of WAVE_FORMAT_EXTENSIBLE's channel bits, lowest bit first.
constexpr GstAudioChannelPosition kSpeakerOfBit[] = {
    GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,       GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT,
    GST_AUDIO_CHANNEL_POSITION_FRONT_CENTER,     GST_AUDIO_CHANNEL_POSITION_LFE1,
    GST_AUDIO_CHANNEL_POSITION_REAR_LEFT,        GST_AUDIO_CHANNEL_POSITION_REAR_RIGHT,
    GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER, GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER,
    GST_AUDIO_CHANNEL_POSITION_REAR_CENTER,      GST_AUDIO_CHANNEL_POSITION_SIDE_LEFT,
    GST_AUDIO_CHANNEL_POSITION_SIDE_RIGHT,       GST_AUDIO_CHANNEL_POSITION_TOP_CENTER,
    GST_AUDIO_CHANNEL_POSITION_TOP_FRONT_LEFT,   GST_AUDIO_CHANNEL_POSITION_TOP_FRONT_CENTER,
    GST_AUDIO_CHANNEL_POSITION_TOP_FRONT_RIGHT,  GST_AUDIO_CHANNEL_POSITION_TOP_REAR_LEFT,
    GST_AUDIO_CHANNEL_POSITION_TOP_REAR_CENTER,  GST_AUDIO_CHANNEL_POSITION_TOP_REAR_RIGHT,
};

} // namespace

// The data chunk's bytes alone, read where they lie in the file: random
// access, so the raw parser pulls them and seeks among them itself.
struct PlayerWavSampleBytes {
    // First, so that a pointer to the whole is also a pointer to its base, which the casts rely
    // on.
    GstBaseSrc parent;
    // Owned here and freed with the object; null until the bin accepts a URI.
    gchar *path;
    // Where the chunk's bytes start in the file. Offsets asked by the parser count from here, not
    // from the file's start.
    gint64 offset;
    guint64 size;
    // Open between start and stop, else -1.
    int fd;
};
struct PlayerWavSampleBytesClass {
    GstBaseSrcClass parent_class;
};
G_DEFINE_TYPE(PlayerWavSampleBytes, player_wav_sample_bytes, GST_TYPE_BASE_SRC)

namespace {

PlayerWavSampleBytes *bytesOf(GstBaseSrc *source) { return reinterpret_cast<PlayerWavSampleBytes *>(source); }

// Called by the base class before any reading. Without a path it fails, so a URI must have been
// accepted by then.
gboolean startBytes(GstBaseSrc *source)
{
    PlayerWavSampleBytes *self = bytesOf(source);
    self->fd = self->path ? ::open(self->path, O_RDONLY | O_CLOEXEC) : -1;
    if (self->fd < 0) {
        GST_ELEMENT_ERROR(source, RESOURCE, OPEN_READ, (nullptr), ("%s", std::strerror(errno)));
        return FALSE;
    }
    return TRUE;
}

gboolean stopBytes(GstBaseSrc *source)
{
    PlayerWavSampleBytes *self = bytesOf(source);
    if (self->fd >= 0)
        ::close(self->fd);
    self->fd = -1;
    return TRUE;
}

// The chunk's size, not the file's: chunks after the sound are never taken for samples.
gboolean sizeOfBytes(GstBaseSrc *source, guint64 *size)
{
    *size = bytesOf(source)->size;
    return TRUE;
}

// With a known size and seeking allowed, the base class can offer pull mode, which the parser
// uses.
gboolean bytesAreSeekable(GstBaseSrc *) { return TRUE; }

// Fills the buffer from the given place in the chunk. It returns fewer bytes than asked at the
// chunk's end, and end of stream once there are none.
GstFlowReturn fillBytes(GstBaseSrc *source, guint64 offset, guint length, GstBuffer *buffer)
{
    PlayerWavSampleBytes *self = bytesOf(source);
    if (offset >= self->size)
        return GST_FLOW_EOS;
    // Stops at the chunk's end: with a size of 1000, a request for 4096 bytes at 900 reads 100.
    const gsize wanted = gsize(std::min<guint64>(length, self->size - offset));
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    gsize got = 0;
    while (got < wanted) {
        // pread may give less than asked, so each turn continues after what it got. For a chunk
        // starting at byte 44, offset 4096 with 1000 bytes already read continues at 5140 in the
        // file.
        const ssize_t n = ::pread(self->fd, map.data + got, wanted - got, off_t(self->offset + gint64(offset + got)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Each way out after the mapping must unmap the buffer.
            gst_buffer_unmap(buffer, &map);
            GST_ELEMENT_ERROR(source, RESOURCE, READ, (nullptr), ("%s", std::strerror(errno)));
            return GST_FLOW_ERROR;
        }
        if (n == 0)
            break; // the file was cut short since it was checked
        got += gsize(n);
    }
    gst_buffer_unmap(buffer, &map);
    if (got == 0)
        return GST_FLOW_EOS;
    // Cuts off the part not written, which would otherwise be played as sound.
    gst_buffer_resize(buffer, 0, gssize(got));
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + got;
    return GST_FLOW_OK;
}

void finalizeBytes(GObject *object)
{
    g_free(reinterpret_cast<PlayerWavSampleBytes *>(object)->path);
    G_OBJECT_CLASS(player_wav_sample_bytes_parent_class)->finalize(object);
}

} // namespace

static void player_wav_sample_bytes_class_init(PlayerWavSampleBytesClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = finalizeBytes;
    GstBaseSrcClass *source = GST_BASE_SRC_CLASS(klass);
    source->start = startBytes;
    source->stop = stopBytes;
    source->get_size = sizeOfBytes;
    source->is_seekable = bytesAreSeekable;
    source->fill = fillBytes;
    static GstStaticPadTemplate bytesTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &bytesTemplate);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "WAV sample bytes", "Source/File",
                                          "The bytes of a WAV's data chunk", "Player");
}

static void player_wav_sample_bytes_init(PlayerWavSampleBytes *self)
{
    self->path = nullptr;
    self->offset = 0;
    self->size = 0;
    // GObject zeroes the struct, but 0 is a valid descriptor, so closed has to be set as -1.
    self->fd = -1;
}

// The bin playbin sees: the bytes, and the raw parser that stamps them as
// sound of the fmt chunk's figures.
struct PlayerWavSamples {
    GstBin parent;
    // The bin's own copy of the last URI accepted; null before the first.
    gchar *uri;
    // GST_CLOCK_TIME_NONE until a URI is accepted.
    GstClockTime duration;
    // Both children belong to the bin, which took their references when they were added; these
    // pointers are borrowed and not released here.
    PlayerWavSampleBytes *bytes;
    // Null when GStreamer has no rawaudioparse; every URI is then refused.
    GstElement *parse;
};
struct PlayerWavSamplesClass {
    GstBinClass parent_class;
};

// Declared ahead because the type definition below names it.
static void playerWavSamplesUriHandlerInit(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(PlayerWavSamples, player_wav_samples, GST_TYPE_BIN,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, playerWavSamplesUriHandlerInit))

namespace {

PlayerWavSamples *samplesOf(gpointer object) { return reinterpret_cast<PlayerWavSamples *>(object); }

// The speakers the channels feed: the file's own bits where they name every
// channel, else GStreamer's usual layout for that many channels.
void setSpeakers(GstElement *parse, const WavSamples &samples)
{
    guint64 mask = samples.channelMask;
    if (mask == 0)
        mask = gst_audio_channel_get_fallback_mask(gint(samples.channels));
    // Mono and stereo need no positions set, and without a mask there is nothing to tell the
    // parser.
    if (samples.channels <= 2 || mask == 0)
        return;
    // GValueArray is deprecated in GLib, but it is the type this property takes.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GValueArray *positions = g_value_array_new(samples.channels);
    // From the lowest bit up, because a WAV interleaves its channels in the order of their mask
    // bits. A mask of 0x3F gives front left, front right, centre, LFE, rear left and rear right.
    // The two numberings part at bit 9: side left in a WAV, the second LFE in GStreamer.
    for (unsigned bit = 0; bit < 64; ++bit) {
        if (!(mask & (guint64(1) << bit)))
            continue;
        // The fallback's bits are GStreamer's own positions; the file's are
        // the table's.
        const GstAudioChannelPosition speaker = samples.channelMask == 0 ? GstAudioChannelPosition(bit)
                                                : bit < G_N_ELEMENTS(kSpeakerOfBit) ? kSpeakerOfBit[bit]
                                                                                    : GST_AUDIO_CHANNEL_POSITION_INVALID;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, GST_TYPE_AUDIO_CHANNEL_POSITION);
        g_value_set_enum(&value, speaker);
        g_value_array_append(positions, &value);
        g_value_unset(&value);
    }
    // A mask that names more or fewer speakers than there are channels is not passed on; the
    // parser keeps the positions it had.
    if (positions->n_values == samples.channels)
        g_object_set(parse, "channel-positions", positions, nullptr);
    g_value_array_free(positions);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void configureParse(GstElement *parse, const WavSamples &samples)
{
    using E = WavSamples::Encoding;
    // rawaudioparse's own values of its format property.
    constexpr gint kPcm = 0;
    constexpr gint kMuLaw = 1;
    constexpr gint kALaw = 2;
    // Stays as it is for A-law and mu-law, where the parser goes by its format property and
    // ignores this one.
    GstAudioFormat pcm = GST_AUDIO_FORMAT_S16LE;
    gint format = kPcm;
    switch (samples.encoding) {
    case E::Unsigned8: pcm = GST_AUDIO_FORMAT_U8; break;
    case E::Signed16: pcm = GST_AUDIO_FORMAT_S16LE; break;
    case E::Signed24: pcm = GST_AUDIO_FORMAT_S24LE; break;
    case E::Signed32: pcm = GST_AUDIO_FORMAT_S32LE; break;
    case E::Float32: pcm = GST_AUDIO_FORMAT_F32LE; break;
    case E::Float64: pcm = GST_AUDIO_FORMAT_F64LE; break;
    case E::ALaw: format = kALaw; break;
    case E::MuLaw: format = kMuLaw; break;
    }
    g_object_set(parse, "format", format, "pcm-format", pcm, "sample-rate", gint(samples.rate), "num-channels",
                 gint(samples.channels), "interleaved", TRUE, nullptr);
    setSpeakers(parse, samples);
}

GstURIType sourceType(GType) { return GST_URI_SRC; }

// The list ends with a null and is static, as GStreamer goes on using it after the call.
const gchar *const *schemes(GType)
{
    static const gchar *const names[] = {kScheme, nullptr};
    return names;
}

// A copy the caller frees; null while no URI has been accepted.
gchar *uriOf(GstURIHandler *handler) { return g_strdup(samplesOf(handler)->uri); }

// Checks everything before changing anything, so a refused URI leaves the earlier one and its
// settings in place.
gboolean takeUri(GstURIHandler *handler, const gchar *uri, GError **error)
{
    PlayerWavSamples *self = samplesOf(handler);
    gchar *path = fileNameOfUri(uri);
    const std::optional<WavSamples> samples = path ? readWavFacts(QByteArray(path)).largeSamples : std::nullopt;
    if (!samples || !self->parse) {
        g_free(path);
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "Not a WAV whose samples this source reads");
        return FALSE;
    }
    g_free(self->uri);
    self->uri = g_strdup(uri);
    g_free(self->bytes->path);
    // The byte source takes over the path here and frees it; it must not be freed in this function
    // after this.
    self->bytes->path = path;
    self->bytes->offset = samples->offset;
    self->bytes->size = samples->size;
    configureParse(self->parse, *samples);
    // Whole frames only, then frames to nanoseconds: 1,764,000 bytes in frames of 4 are 441,000
    // frames, 10 s at 44,100 Hz. The scaling helper keeps the product from overflowing 64 bits.
    self->duration = gst_util_uint64_scale(samples->size / samples->frameBytes, GST_SECOND, samples->rate);
    return TRUE;
}

// The length is known from the header: the raw parser, pulling, would only
// estimate it once it had read some of the sound.
gboolean answerQuery(GstPad *pad, GstObject *parent, GstQuery *query)
{
    GstFormat format = GST_FORMAT_UNDEFINED;
    if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION) {
        gst_query_parse_duration(query, &format, nullptr);
        const GstClockTime duration = samplesOf(parent)->duration;
        // A length asked in another format, or before a URI is accepted, goes on to the default
        // handling below.
        if (format == GST_FORMAT_TIME && GST_CLOCK_TIME_IS_VALID(duration)) {
            gst_query_set_duration(query, GST_FORMAT_TIME, gint64(duration));
            return TRUE;
        }
    }
    return gst_pad_query_default(pad, parent, query);
}

void finalizeSamples(GObject *object)
{
    g_free(samplesOf(object)->uri);
    G_OBJECT_CLASS(player_wav_samples_parent_class)->finalize(object);
}

} // namespace

static void playerWavSamplesUriHandlerInit(gpointer iface, gpointer)
{
    auto *handler = static_cast<GstURIHandlerInterface *>(iface);
    handler->get_type = sourceType;
    handler->get_protocols = schemes;
    handler->get_uri = uriOf;
    handler->set_uri = takeUri;
}

static void player_wav_samples_class_init(PlayerWavSamplesClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = finalizeSamples;
    static GstStaticPadTemplate soundTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &soundTemplate);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "WAV samples", "Source/File",
                                          "The sound of a WAV's data chunk of any size", "Player");
}

// Builds the whole chain at once, before any URI is known; accepting one only changes the
// children's settings.
static void player_wav_samples_init(PlayerWavSamples *self)
{
    self->uri = nullptr;
    self->duration = GST_CLOCK_TIME_NONE;
    self->bytes = reinterpret_cast<PlayerWavSampleBytes *>(g_object_new(player_wav_sample_bytes_get_type(), nullptr));
    self->parse = gst_element_factory_make("rawaudioparse", nullptr);
    gst_bin_add(GST_BIN(self), GST_ELEMENT(self->bytes));
    GstPad *ghost = nullptr;
    if (self->parse) {
        gst_bin_add(GST_BIN(self), self->parse);
        gst_element_link(GST_ELEMENT(self->bytes), self->parse);
        // The bin's own pad stands for the parser's output. The ghost pad keeps its own hold on
        // its target, so this reference is dropped.
        GstPad *parsed = gst_element_get_static_pad(self->parse, "src");
        ghost = gst_ghost_pad_new("src", parsed);
        gst_object_unref(parsed);
    } else {
        // The pad template promises a pad that is always there, so the bin has one even without a
        // parser.
        ghost = gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
    }
    // Set on the bin's outer pad, so a length query is caught before it reaches the parser.
    gst_pad_set_query_function(ghost, answerQuery);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
}

void registerWavSampleSource()
{
    // A static's initialiser runs once, so later calls do nothing, even from several threads.
    static const bool registered = gst_element_register(nullptr, "playerwavsamples", GST_RANK_NONE,
                                                        player_wav_samples_get_type());
    (void)registered;
}

QByteArray wavSamplesUri(const QByteArray &fileUri)
{
    if (!fileUri.startsWith(QByteArray(kFileScheme) + ':'))
        return fileUri;
    return QByteArray(kScheme) + fileUri.mid(int(sizeof kFileScheme) - 1);
}

// Takes both this source's URIs and plain file ones. The caller frees the result with g_free; it
// is null for a null URI or one that names no local file.
gchar *fileNameOfUri(const gchar *uri)
{
    if (!uri)
        return nullptr;
    // sizeof counts the closing zero, so less one it is the index of the colon. The colon is
    // checked so that a longer scheme with the same beginning does not match.
    if (g_str_has_prefix(uri, kScheme) && uri[sizeof kScheme - 1] == ':') {
        gchar *fileUri = g_strconcat(kFileScheme, uri + sizeof kScheme - 1, nullptr);
        gchar *path = g_filename_from_uri(fileUri, nullptr, nullptr);
        g_free(fileUri);
        return path;
    }
    return g_filename_from_uri(uri, nullptr, nullptr);
}

#pragma once

// What the pipeline's files share: its time-outs, and how a file is named in
// its messages. Internal to the module.

#include <QByteArray>
#include <QString>

#include <gst/gst.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pipeline {

inline constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;
// How often preroll looks for an error that never reached the bus.
inline constexpr gint64 kLostErrorPollUs = 50 * 1000;
// A file asked for its follower this long before it prerolled never will.
inline constexpr gint64 kDrainedUnprerolledUs = 250 * 1000;
// Pausing and stopping wait for the sinks; a sink that never answers must not
// freeze the window.
inline constexpr GstClockTime kStateChangeTimeout = 2 * GST_SECOND;
inline constexpr const char *kSoundFontPackage = "timgm6mb-soundfont";
// How long before the end the next file is handed over: late enough that a
// user's change of mind until then counts, early enough for the next file
// to be read and ready (a MIDI file takes the longest, under 100 ms) with a
// tick (100 ms) to spare.
inline constexpr std::int32_t kHandOverBeforeEndMs = 400;
// How long before the end a file that will not join is opened ahead: time
// for a video's preroll (a quarter of a second) and a tick, many times over.
inline constexpr std::int32_t kOpenAheadBeforeEndMs = 2000;
// The sound server's position runs ahead of what its output plays by the
// server's own latency (measured through a recorded null sink: 35-45 ms), so
// a fade is heard that much after the position passed it. A sink the device
// is given (the tests' fakesink) renders at its position.
inline constexpr gulong kServerOutputUs = 60 * 1000;

// playbin's own flag values (GstPlayFlags is not in a public header).
inline constexpr unsigned kPlayFlagVideo = 1u << 0;
inline constexpr unsigned kPlayFlagAudio = 1u << 1;

// A position standing still while playing: after this long a waiting
// hand-over goes on, and after the second the file is given up.
inline constexpr gint64 kStillBeforeHandOverUs = 1000 * 1000;
inline constexpr gint64 kStillBeforeGivenUpUs = 6 * 1000 * 1000;

inline std::int32_t clampToMs(gint64 ns)
{
    const gint64 ms = ns / GST_MSECOND;
    return std::int32_t(std::clamp<gint64>(ms, 0, INT32_MAX));
}

// A name as a person reads it: stray bytes show as U+FFFD.
inline QString displayName(const QByteArray &fileSystemPath)
{
    return QString::fromUtf8(fileSystemPath);
}

inline QString withFileName(const QString &message, const QString &name)
{
    if (message.contains(name))
        return message;
    return name + QStringLiteral(": ") + message;
}

inline bool isMidiCaps(const gchar *detail)
{
    return detail && (std::strstr(detail, "audio/midi") || std::strstr(detail, "audio/x-midi"));
}

} // namespace pipeline

#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// What the media device reads of a file itself before GStreamer sees it:
// checks that keep a file from blocking or hanging GStreamer, and a length
// GStreamer gets wrong. Paths are file-system bytes; name is how errors
// name the file. The checks raise PlayerError.

// A missing, unreadable or special file (a FIFO would block the open for ever).
void requireReadableFile(const QByteArray &path, const QString &name);
// A Standard MIDI File whose chunk runs past its end.
void requireWholeMidiChunks(const QByteArray &path, const QString &name);
// The true length of an IMA or MS ADPCM WAV; nothing for any other file.
std::optional<std::int64_t> adpcmWavLengthMs(const QByteArray &path);
// Whether the file is an AVI (a RIFF file of form "AVI ").
bool isAviFile(const QByteArray &path);
// Whether the file is a Standard MIDI File.
bool isMidiFile(const QByteArray &path);
// Whether a file may follow the open one without a gap: it passes the checks
// above and its header is a WAV's or a Standard MIDI File's. Anything else
// (a video, a corrupt file) takes the ordinary way through open, which
// reports what is wrong with it.
bool mayFollowWithoutGap(const QByteArray &path);
// Whether a file must be pushed to the WAV parser rather than pulled: any
// WAV but one whose data chunk is even-sized and wholly inside the file
// (pulled, GStreamer's parser reads an odd-sized data chunk that ends the
// file as empty). Nothing else is a WAV, so it is never pushed.
bool wavNeedsPushedReading(const QByteArray &path);

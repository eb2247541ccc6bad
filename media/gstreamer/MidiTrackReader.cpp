/*
 * Rewrites one track's bytes so that each event kept has its own status byte, and gathers the
 * track's length in pulses and its tempo changes on the way. A loop reads a delta time, settles
 * the status byte (given or running) and passes it to the event parser, which copies or drops the
 * event and tells the loop how to go on. The steps share one cursor, one running status and one
 * sum of delta time not yet written. Dropped input marks the track as changed, which makes
 * readMidi use the rewritten bytes.
 */
#include "MidiTrackReader.h"

#include <optional>

namespace midibytes {

namespace {

class TrackReader {
public:
    TrackReader(std::string_view track, bool smpte, std::vector<TempoChange> &tempi)
        : t(track), smpte(smpte), tempi(tempi)
    {
    }

    Track read()
    {
        bool needDelta = true;
        while (pos < t.size()) {
            if (needDelta) {
                const std::optional<std::uint32_t> delta = variable();
                // Leaving before the sums below means a delta time with no event adds nothing to
                // the track's length.
                if (!delta || pos >= t.size()) {
                    result.changed = true; // cut in a delta time, or a delta time with no event
                    break;
                }
                // Summed, not set: with a delta of 10 before a dropped event and 5 before the
                // next, that next one is written with 15 and keeps its time.
                pending += *delta;
                result.pulses += *delta;
            }
            needDelta = true;
            const std::uint8_t first = byte(pos);
            std::uint8_t status = first;
            if (first < 0x80) {
                if (!running) {
                    // Stray bytes: dropped up to the next status byte.
                    result.changed = true;
                    while (pos < t.size() && byte(pos) < 0x80)
                        ++pos;
                    // The delta time read before the stray bytes now belongs to the status byte
                    // that follows them.
                    needDelta = false;
                    continue;
                }
                // The cursor stays put, as this byte is already the event's first data byte.
                status = running;
            } else {
                ++pos;
            }
            const Step step = event(status);
            if (step == Step::Cut) {
                result.changed = true;
                break;
            }
            if (step == Step::Resync)
                needDelta = false;
            if (step == Step::EndOfTrack) {
                if (pos < t.size())
                    result.changed = true; // what follows the end is dropped
                break;
            }
        }
        // Written however the loop ended, so a cut track still closes, at the time reached so far.
        putDelta(result.out, pending);
        result.out += "\xFF\x2F";
        // Added apart, since a zero byte inside the literal above would end it.
        result.out += '\0';
        // Leaves the member moved from, so a reader serves for one call.
        return std::move(result);
    }

private:
    enum class Step { Next, Resync, Cut, EndOfTrack };

    std::uint8_t byte(std::size_t at) const { return std::uint8_t(t[at]); }

    // A variable-length number of at most four bytes, within the track.
    std::optional<std::uint32_t> variable()
    {
        // Seven bits a byte, highest first: 0x81 0x48 gives 1 << 7 | 72 = 200. A fourth byte with
        // its top bit still set is refused.
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos >= t.size())
                return std::nullopt;
            const std::uint8_t b = byte(pos++);
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return v;
        }
        return std::nullopt;
    }

    void emit(std::uint8_t status, std::string_view data)
    {
        putDelta(result.out, pending);
        pending = 0;
        result.out += char(status);
        result.out += data;
    }

    Step event(std::uint8_t status)
    {
        if (status < 0xF0) {
            // 0xD5 & 0xE0 is 0xC0, so one data byte; 0x95 & 0xE0 is 0x80, so two.
            const std::size_t length = (status & 0xE0) == 0xC0 ? 1 : 2;
            for (std::size_t i = 0; i < length; ++i) {
                if (pos + i >= t.size())
                    return Step::Cut;
                if (byte(pos + i) >= 0x80) {
                    // Cut short by the next status byte: dropped, and
                    // reading goes on from that byte.
                    result.changed = true;
                    // At least one byte has been passed by now, so the loop cannot stall here. The
                    // running status is still that of the last whole event.
                    pos += i;
                    return Step::Resync;
                }
            }
            emit(status, t.substr(pos, length));
            pos += length;
            running = status;
            return Step::Next;
        }
        if (status == 0xF0 || status == 0xF7) {
            const std::optional<std::uint32_t> length = variable();
            // The cursor never passes the track's end, so the subtraction cannot wrap.
            if (!length || *length > t.size() - pos)
                return Step::Cut;
            pos += *length;
            running = 0;
            std::string data;
            putVariable(data, *length);
            data += t.substr(pos - *length, *length);
            emit(status, data);
            return Step::Next;
        }
        if (status == 0xFF) {
            if (pos >= t.size())
                return Step::Cut;
            const std::uint8_t type = byte(pos++);
            const std::optional<std::uint32_t> length = variable();
            if (!length || *length > t.size() - pos)
                return Step::Cut;
            const std::string_view body = t.substr(pos, *length);
            pos += *length;
            if (type == 0x51) {
                // GStreamer reads three bytes of any tempo event; an SMPTE
                // file's tempo is fixed by its division.
                if (*length != 3 || smpte) {
                    // Its delta time stays pending for the next event.
                    result.changed = true;
                    return Step::Next;
                }
                const std::uint32_t tempo = bigEndian(body, 0, 3);
                // Stamped with the time since the track's start, not with the delta.
                tempi.push_back({result.pulses, tempo ? tempo : kDefaultTempoUs});
            }
            if (type == 0x2F)
                return Step::EndOfTrack;
            std::string data(1, char(type));
            putVariable(data, *length);
            data += body;
            emit(status, data);
            return Step::Next;
        }
        // A system common or real-time byte has no place in a file: dropped
        // with its data bytes.
        result.changed = true;
        const std::size_t data = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
        for (std::size_t i = 0; i < data && pos < t.size() && byte(pos) < 0x80; ++i)
            ++pos;
        // Real-time bytes (0xF8 and up) leave the running status in force; system common ones end
        // it.
        if (status < 0xF8)
            running = 0;
        return Step::Next;
    }

    std::string_view t;
    const bool smpte;
    // The caller's list, added to by one track after another, so it is in time order only within a
    // track.
    std::vector<TempoChange> &tempi;
    std::size_t pos = 0;
    // 0 means none, as a status byte is at least 0x80.
    std::uint8_t running = 0;
    std::uint64_t pending = 0;
    Track result;
};

} // namespace

Track readTrack(std::string_view track, bool smpte, std::vector<TempoChange> &tempi)
{
    return TrackReader(track, smpte, tempi).read();
}

} // namespace midibytes

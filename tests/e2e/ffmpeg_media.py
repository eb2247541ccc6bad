"""Test media of the formats users have, written by ffmpeg from a tone (and a
test picture), and the few variants ffmpeg does not write, made from its
output byte by byte."""

import math
import struct
import subprocess

import media_files

FFMPEG = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"]


def _run(argv):
    subprocess.run(FFMPEG + argv, check=True, timeout=60)


def _tone(frequency, seconds, rate=44100):
    return ["-f", "lavfi", "-i", f"sine=frequency={frequency}:duration={seconds}:sample_rate={rate}"]


def wav(codec, rate=44100, channels=1, extra=()):
    """A WAV of one tone in codec (an ffmpeg encoder), at rate and channels."""
    def make(path, frequency, seconds):
        _run(_tone(frequency, seconds, rate) + ["-ac", str(channels), "-c:a", codec, *extra, "-f", "wav", path])
    return make


def _chunk(name, body):
    return name + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def _split_wav(data):
    """The chunks of a RIFF WAVE file, in order: [(id, body)]."""
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", data[:12]
    chunks, at = [], 12
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        chunks.append((name, data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return chunks


def _join_wav(chunks):
    body = b"WAVE" + b"".join(_chunk(name, data) for name, data in chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav_with_chunks(before=(), after=(), odd_data=False):
    """A 16-bit WAV (8-bit when odd_data, with one sample more so its data
    chunk is odd-sized and padded) with chunks of (id, body) placed before
    and after its data chunk."""
    def make(path, frequency, seconds):
        media_files.write_tone_wav(path, [(frequency, seconds)])
        with open(path, "rb") as source:
            chunks = _split_wav(source.read())
        fmt = dict(chunks)[b"fmt "]
        data = dict(chunks)[b"data"]
        if odd_data:
            # 16-bit to unsigned 8-bit, plus one sample: an odd size.
            samples = struct.unpack(f"<{len(data) // 2}h", data)
            data = bytes((value >> 8) + 128 for value in samples) + b"\x80"
            fmt = struct.pack("<HHIIHH", 1, 1, 44100, 44100, 1, 8)
        with open(path, "wb") as out:
            out.write(_join_wav([(b"fmt ", fmt), *before, (b"data", data), *after]))
    return make


def avi(video, audio=("pcm_s16le",), size="64x48", rate=10, video_extra=(), audio_extra=(), sounds=1):
    """An AVI of a test picture in video (an ffmpeg encoder) with sounds
    tracks of the tone in audio (none when sounds is 0); a second track
    plays a fifth above the first."""
    def make(path, frequency, seconds):
        inputs = ["-f", "lavfi", "-i", f"testsrc=size={size}:rate={rate}:duration={seconds}"]
        maps = ["-map", "0:v"]
        for track in range(sounds):
            inputs += _tone(frequency * (1.5 if track else 1.0), seconds)
            maps += ["-map", f"{track + 1}:a"]
        _run(inputs + maps + ["-c:v", video, *video_extra]
             + (["-c:a", *audio, *audio_extra] if sounds else []) + ["-f", "avi", path])
    return make


def avi_bottom_up(path, frequency, seconds):
    """Uncompressed RGB stored bottom-up: ffmpeg's top-down rawvideo AVI with
    its height made positive and each frame's rows reversed."""
    avi("rawvideo", video_extra=("-pix_fmt", "bgr24"))(path, frequency, seconds)
    with open(path, "rb") as source:
        data = bytearray(source.read())
    strf = data.find(b"strf")
    width, height = struct.unpack("<ii", data[strf + 12:strf + 20])
    bits = struct.unpack("<H", data[strf + 22:strf + 24])[0]
    assert height < 0, "ffmpeg wrote the picture bottom-up already"
    struct.pack_into("<i", data, strf + 16, -height)
    stride = (width * bits // 8 + 3) & ~3
    at = data.find(b"movi") + 4
    while at + 8 <= len(data):
        name, size = bytes(data[at:at + 4]), struct.unpack("<I", data[at + 4:at + 8])[0]
        if name == b"idx1":
            break
        if name == b"LIST":
            at += 12
            continue
        if name[2:] in (b"db", b"dc") and size == stride * -height:
            rows = [bytes(data[at + 8 + row * stride:at + 8 + (row + 1) * stride]) for row in range(-height)]
            data[at + 8:at + 8 + size] = b"".join(reversed(rows))
        at += 8 + size + (size & 1)
    with open(path, "wb") as out:
        out.write(data)


def _midi_bytes(path):
    with open(path, "rb") as source:
        return source.read()


def _note_track(note, seconds, channel=0, program=74, running_status=False, leading=b"", with_hat=False):
    """A track's events: an optional leading event, the program, one note
    (with a closed hi-hat on the drum channel struck with it)."""
    ticks = int(round(seconds * 960))  # 480 ticks a beat at 120 bpm
    events = bytearray(leading)
    events += b"\x00" + bytes([0xC0 | channel, program])
    events += b"\x00" + bytes([0x90 | channel, note, 100])
    if with_hat:
        # Struck with the note and let go 50 ms later, well within it.
        events += b"\x00\x99\x2A\x30" + b"\x30\x89\x2A\x00"
        ticks -= 48
    if running_status:
        # The note ends as a note-on of velocity 0 under running status.
        events += media_files._variable_length(ticks) + bytes([note, 0])
    else:
        events += media_files._variable_length(ticks) + bytes([0x80 | channel, note, 0])
    return bytes(events)


def _write_smf(path, tracks, midi_format):
    with open(path, "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, midi_format, len(tracks), 480))
        for events in tracks:
            body = events + b"\x00\xFF\x2F\x00"
            out.write(b"MTrk" + struct.pack(">I", len(body)) + body)


TEMPO_120 = b"\x00\xFF\x51\x03\x07\xA1\x20"


def midi(kind):
    """A MIDI file of one note (a recorder, whose dominant pitch is its own
    note's from attack to ring-out) at the tone's pitch, of kind:
    format0, format1 (a tempo track of its own), rmid (wrapped in RIFF RMID),
    gs_reset (a Roland GS reset first), running_status, drums (a hi-hat on
    the drum channel beside the note)."""
    def make(path, frequency, seconds):
        note = int(round(69 + 12 * math.log2(frequency / 440.0)))
        if kind == "format1":
            _write_smf(path, [TEMPO_120, _note_track(note, seconds)], 1)
        elif kind == "gs_reset":
            reset = b"\x00\xF0\x0A\x41\x10\x42\x12\x40\x00\x7F\x00\x41\xF7"
            _write_smf(path, [TEMPO_120 + _note_track(note, seconds, leading=reset)], 0)
        elif kind == "running_status":
            _write_smf(path, [TEMPO_120 + _note_track(note, seconds, running_status=True)], 0)
        elif kind == "drums":
            _write_smf(path, [TEMPO_120 + _note_track(note, seconds, with_hat=True)], 0)
        else:
            _write_smf(path, [TEMPO_120 + _note_track(note, seconds)], 0)
        if kind == "rmid":
            smf = _midi_bytes(path)
            body = b"RMID" + _chunk(b"data", smf)
            with open(path, "wb") as out:
                out.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    return make


def midi_tempo_changes(path, frequency, seconds):
    """A format-0 MIDI file whose note is held across a change from 240 to 60
    bpm, half its time at each, so it lasts seconds by its tempo map (and
    2.5 times as long timed at the last tempo alone)."""
    note = int(round(69 + 12 * math.log2(frequency / 440.0)))
    first = int(round(seconds / 2 * 1920))
    second = int(round(seconds / 2 * 480))
    events = bytearray(b"\x00\xFF\x51\x03\x03\xD0\x90")
    events += b"\x00\xC0\x4A" + b"\x00" + bytes([0x90, note, 100])
    events += media_files._variable_length(first) + b"\xFF\x51\x03\x0F\x42\x40"
    events += media_files._variable_length(second) + bytes([0x80, note, 0])
    _write_smf(path, [bytes(events)], 0)

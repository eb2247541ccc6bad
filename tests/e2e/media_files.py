"""Test media written by the tests: WAVs of known tones and small MIDI files."""

import math
import struct
import subprocess
import wave

import numpy as np


def write_tone_wav(path, tones, rate=44100, channels=1, amplitude=0.5, fade_s=0.002):
    """A 16-bit PCM WAV of consecutive tones, each (frequency_hz, seconds);
    frequency 0 is silence. Phase runs on across a change, and the very start
    and end fade over fade_s, so no click reads as a tone of its own."""
    parts, phase = [], 0.0
    for frequency, seconds in tones:
        count = int(round(seconds * rate))
        steps = phase + 2 * math.pi * frequency * np.arange(count) / rate
        parts.append(np.sin(steps) * (amplitude if frequency else 0.0))
        phase = (phase + 2 * math.pi * frequency * count / rate) % (2 * math.pi)
    signal = np.concatenate(parts) if parts else np.zeros(0)
    fade = min(int(fade_s * rate), len(signal) // 2)
    if fade:
        ramp = np.linspace(0.0, 1.0, fade)
        signal[:fade] *= ramp
        signal[-fade:] *= ramp[::-1]
    pcm = np.round(signal * 32767).astype("<i2")
    with wave.open(str(path), "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(np.repeat(pcm, channels).tobytes())
    return path


def midi_note_frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def _variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def write_midi(path, notes, tempo_us_per_beat=500000, ticks_per_beat=480, program=0):
    """A format-0 MIDI file of consecutive notes, each (note, seconds, velocity);
    note None is a rest."""
    ticks_per_s = ticks_per_beat * 1_000_000 / tempo_us_per_beat
    events = bytearray()
    events += _variable_length(0) + bytes([0xFF, 0x51, 3]) + tempo_us_per_beat.to_bytes(3, "big")
    events += _variable_length(0) + bytes([0xC0, program])
    pending = 0
    for note, seconds, velocity in notes:
        ticks = int(round(seconds * ticks_per_s))
        if note is None:
            pending += ticks
            continue
        events += _variable_length(pending) + bytes([0x90, note, velocity])
        events += _variable_length(ticks) + bytes([0x80, note, 0])
        pending = 0
    events += _variable_length(pending) + bytes([0xFF, 0x2F, 0])
    with open(path, "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks_per_beat))
        out.write(b"MTrk" + struct.pack(">I", len(events)) + events)
    return path


def write_avi(path, seconds, frequency):
    """A small MJPEG picture with a PCM tone, written by GStreamer itself."""
    frames = int(seconds * 10)
    buffers = int(seconds * 44100 / 1024) + 1
    subprocess.run(["gst-launch-1.0", "-q",
                    "videotestsrc", f"num-buffers={frames}", "!",
                    "video/x-raw,width=64,height=48,framerate=10/1", "!", "jpegenc", "!",
                    "avimux", "name=mux", "!", "filesink", f"location={path}",
                    "audiotestsrc", f"num-buffers={buffers}", f"freq={frequency}",
                    "samplesperbuffer=1024", "!",
                    "audio/x-raw,rate=44100,channels=1,format=S16LE", "!", "mux."],
                   check=True, timeout=30)
    return path


def write_midi_events(path, notes, programs=None, controls=(), tempo_us_per_beat=500000,
                      ticks_per_beat=480):
    """A format-0 MIDI file of notes on several channels, each
    (start seconds, seconds, channel, note, velocity); programs maps a
    channel to its program, set at the start; controls are further channel
    messages, each (seconds, bytes), such as controller changes or a bend."""
    ticks_per_s = ticks_per_beat * 1_000_000 / tempo_us_per_beat
    timed = [(0, 0, bytes([0xC0 | channel, program])) for channel, program in (programs or {}).items()]
    timed += [(round(at_s * ticks_per_s), 0, bytes(data)) for at_s, data in controls]
    for start_s, seconds, channel, note, velocity in notes:
        timed.append((round(start_s * ticks_per_s), 2, bytes([0x90 | channel, note, velocity])))
        timed.append((round((start_s + seconds) * ticks_per_s), 1, bytes([0x80 | channel, note, 0])))
    timed.sort(key=lambda event: (event[0], event[1]))
    events = bytearray(_variable_length(0) + bytes([0xFF, 0x51, 3]) + tempo_us_per_beat.to_bytes(3, "big"))
    now = 0
    for tick, _, data in timed:
        events += _variable_length(tick - now) + data
        now = tick
    events += _variable_length(0) + bytes([0xFF, 0x2F, 0])
    with open(path, "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks_per_beat))
        out.write(b"MTrk" + struct.pack(">I", len(events)) + events)
    return path

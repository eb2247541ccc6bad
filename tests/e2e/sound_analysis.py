"""Reading a recording: where sound and silence are, and which tone plays when."""

from dataclasses import dataclass

import numpy as np

FRAME_S = 0.001  # level resolution: one peak per millisecond


def dbfs(amplitude):
    return 20.0 * np.log10(max(float(amplitude), 1e-9))


def amplitude_of(level_dbfs):
    return 10.0 ** (level_dbfs / 20.0)


@dataclass
class Segment:
    """A stretch of sound, in seconds from the first recorded sample."""
    start_s: float
    end_s: float
    peak_dbfs: float
    frequency_hz: float

    @property
    def duration_s(self):
        return self.end_s - self.start_s

    def __str__(self):
        return (f"{self.start_s:8.3f} .. {self.end_s:8.3f} s  "
                f"{self.duration_s * 1000:7.1f} ms  {self.frequency_hz:7.1f} Hz  "
                f"{self.peak_dbfs:6.1f} dBFS")


@dataclass
class Tone:
    """A stretch within sound where one frequency dominates."""
    start_s: float
    end_s: float
    frequency_hz: float

    @property
    def duration_s(self):
        return self.end_s - self.start_s

    def __str__(self):
        return (f"{self.start_s:8.3f} .. {self.end_s:8.3f} s  "
                f"{self.duration_s * 1000:7.1f} ms  {self.frequency_hz:7.1f} Hz")


def to_mono(samples):
    """float samples in [-1, 1], one channel: the louder of the channels per sample."""
    samples = np.asarray(samples)
    if samples.ndim == 1:
        return samples.astype(np.float64)
    return samples[np.arange(len(samples)), np.argmax(np.abs(samples), axis=1)].astype(np.float64)


def dominant_frequency(mono, rate):
    """The strongest frequency of a stretch of samples, in Hz (0 when too short).

    Hann window, zero padding and a parabola through the peak bin's log
    magnitudes give well under 1 Hz on a pure tone of a tenth of a second."""
    if len(mono) < 32:
        return 0.0
    windowed = (mono - np.mean(mono)) * np.hanning(len(mono))
    size = 1 << max(14, int(len(mono) - 1).bit_length() + 1)
    spectrum = np.abs(np.fft.rfft(windowed, size))
    peak = int(np.argmax(spectrum[1:])) + 1
    offset = 0.0
    if 0 < peak < len(spectrum) - 1:
        left, centre, right = np.log(spectrum[peak - 1:peak + 2] + 1e-12)
        divisor = left - 2 * centre + right
        if divisor != 0:
            offset = 0.5 * (left - right) / divisor
    return (peak + offset) * rate / size


def sound_frames(mono, rate, threshold_dbfs):
    """One flag per millisecond frame: does its peak reach threshold_dbfs?"""
    frame = max(1, int(round(rate * FRAME_S)))
    count = len(mono) // frame
    peaks = np.abs(mono[:count * frame]).reshape(count, frame).max(axis=1) if count else np.zeros(0)
    return peaks >= amplitude_of(threshold_dbfs), frame


def find_segments(mono, rate, threshold_dbfs=-50.0, min_silence_s=0.03, min_sound_s=0.002):
    """The stretches of sound, split where the level stays below threshold_dbfs
    for at least min_silence_s. Edges are exact to the sample."""
    loud, frame = sound_frames(mono, rate, threshold_dbfs)
    edges = np.flatnonzero(np.diff(np.concatenate(([0], loud.astype(np.int8), [0]))))
    runs = list(zip(edges[0::2], edges[1::2]))  # [first frame, past last frame)
    merged = []
    for first, past in runs:
        if merged and (first - merged[-1][1]) * frame < min_silence_s * rate:
            merged[-1][1] = past
        else:
            merged.append([first, past])
    threshold = amplitude_of(threshold_dbfs)
    segments = []
    for first, past in merged:
        lo, hi = first * frame, past * frame
        above = np.flatnonzero(np.abs(mono[lo:hi]) >= threshold)
        start, end = lo + above[0], lo + above[-1] + 1
        if end - start < min_sound_s * rate:
            continue
        body = mono[start:end]
        segments.append(Segment(start / rate, end / rate, dbfs(np.max(np.abs(body))),
                                dominant_frequency(body, rate)))
    return segments


def find_tones(mono, rate, segment, window_s=0.02, tolerance=0.03):
    """Splits a segment where its dominant frequency changes.

    Consecutive windows whose frequencies lie within `tolerance` (relative) of
    each other belong to one tone; its frequency is measured over its whole
    stretch, and each change is then placed to a millisecond or two."""
    window = int(round(window_s * rate))
    start = int(round(segment.start_s * rate))
    end = int(round(segment.end_s * rate))
    runs = []  # [first sample, past last sample, frequencies]
    for lo in range(start, end, window):
        hi = min(lo + window, end)
        if hi - lo < window // 2:
            if runs:
                runs[-1][1] = hi
            break
        frequency = dominant_frequency(mono[lo:hi], rate)
        if runs and abs(frequency - np.median(runs[-1][2])) <= tolerance * frequency:
            runs[-1][1] = hi
            runs[-1][2].append(frequency)
        else:
            runs.append([lo, hi, [frequency]])
    # A window that straddles a change measures either side or something in
    # between: drop tones of one window and let the neighbours share it.
    if len(runs) > 1:
        runs = [run for run in runs if len(run[2]) > 1] or runs[:1]
    frequencies = [float(np.median(run[2])) for run in runs]
    cuts = [start]
    for index in range(1, len(runs)):
        cuts.append(_change_point(mono, rate, runs[index - 1][1] - window,
                                  runs[index][0] + window, frequencies[index - 1],
                                  frequencies[index]))
    cuts.append(end)
    return [Tone(lo / rate, hi / rate, dominant_frequency(mono[lo:hi], rate))
            for lo, hi in zip(cuts, cuts[1:])]


def _change_point(mono, rate, lo, hi, before_hz, after_hz):
    """The first sample in [lo, hi) from which after_hz outweighs before_hz,
    judged by their strength over a short window that starts there."""
    probe = int(rate * max(0.005, 2.0 / min(before_hz, after_hz)))
    t = np.arange(probe) / rate
    basis_before = np.exp(-2j * np.pi * before_hz * t)
    basis_after = np.exp(-2j * np.pi * after_hz * t)
    lo = max(lo, 0)
    for at in range(lo, max(lo, hi - probe), max(1, rate // 2000)):
        stretch = mono[at:at + probe]
        if abs(stretch @ basis_after) > abs(stretch @ basis_before):
            return at + probe // 2
    return (lo + hi) // 2


def gaps(segments):
    """The silences between consecutive segments, in seconds."""
    return [after.start_s - before.end_s for before, after in zip(segments, segments[1:])]


def describe(segments, tones=None):
    """A readable account of the sound found, for a failing test's message."""
    if not segments:
        return "no sound found in the recording"
    lines = [f"{len(segments)} segment(s) of sound:"]
    for index, segment in enumerate(segments):
        lines.append(f"  #{index}: {segment}")
        if index < len(segments) - 1:
            lines.append(f"      gap {(segments[index + 1].start_s - segment.end_s) * 1000:.1f} ms")
    if tones:
        lines.append(f"{len(tones)} tone(s):")
        lines.extend(f"  {tone}" for tone in tones)
    return "\n".join(lines)

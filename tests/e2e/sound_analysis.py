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


def rms_dbfs(mono):
    """The RMS level of a stretch of samples."""
    mono = np.asarray(mono, dtype=np.float64)
    return dbfs(np.sqrt(np.mean(mono ** 2))) if len(mono) else dbfs(0.0)


def tone_envelope(mono, rate, frequency_hz, window_s=0.002):
    """The amplitude of a tone of known frequency, sample by sample: a least-
    squares fit of a sine and a cosine over a short sliding window, so a cut
    shows as a cut (within the window) and a ramp as a ramp."""
    mono = np.asarray(mono, dtype=np.float64)
    width = max(8, int(round(window_s * rate)))
    phase = 2 * np.pi * frequency_hz * np.arange(len(mono)) / rate
    s, c = np.sin(phase), np.cos(phase)

    def sliding(values):
        total = np.concatenate(([0.0], np.cumsum(values)))
        return total[width:] - total[:-width]
    xs, xc = sliding(mono * s), sliding(mono * c)
    ss, cc, sc = sliding(s * s), sliding(c * c), sliding(s * c)
    det = ss * cc - sc * sc
    a = (xs * cc - xc * sc) / det
    b = (xc * ss - xs * sc) / det
    level = np.zeros(len(mono))
    level[width // 2:width // 2 + len(a)] = np.hypot(a, b)
    return level


@dataclass
class Transition:
    """How a tone's level went from steady to silent (or back): the time its
    envelope took between 95 % and 5 % of the steady level, and the largest
    change of the envelope within any one millisecond, relative to that level."""
    at_s: float
    duration_s: float
    largest_step: float

    def __str__(self):
        return (f"at {self.at_s:8.3f} s: {self.duration_s * 1000:5.1f} ms, "
                f"largest step {self.largest_step * 100:5.1f} % per ms")


def find_transition(mono, rate, frequency_hz, near_s, falling, search_s=0.3):
    """The fall (or rise) of a steady tone's envelope first after near_s,
    searched over search_s; None when the level never crosses."""
    lo = max(0, int((near_s - 0.05) * rate))
    hi = min(len(mono), int((near_s + search_s) * rate))
    if hi - lo < rate // 20:
        return None
    level = tone_envelope(mono[lo:hi], rate, frequency_hz)
    # The tone's level where it is steady: before a fall, after a rise (what
    # follows a fall may be another sound).
    window = int(0.04 * rate)
    steady = float(np.median(level[window // 4:window] if falling else level[-window:-window // 4]))
    if steady <= 1e-4:
        return None
    high, low = 0.95 * steady, 0.05 * steady
    # Skip the analysis' own edge effects at the stretch's ends.
    margin = int(0.01 * rate)
    inner = level[margin:-margin]
    if falling:
        below = np.flatnonzero(inner < low)
        if not len(below):
            return None
        end = below[0]
        above = np.flatnonzero(inner[:end] > high)
        start = above[-1] if len(above) else 0
    else:
        above = np.flatnonzero(inner > high)
        if not len(above):
            return None
        end = above[0]
        below = np.flatnonzero(inner[:end] < low)
        start = below[-1] if len(below) else 0
    millisecond = max(1, rate // 1000)
    stretch = inner[max(0, start - millisecond):end + millisecond + 1]
    steps = np.abs(stretch[millisecond:] - stretch[:-millisecond]) if len(stretch) > millisecond else [0.0]
    return Transition((lo + margin + start) / rate, (end - start) / rate,
                      float(np.max(steps)) / steady)


def half_level_edges(mono, rate, frequency_hz, steady_from_s, steady_to_s):
    """Where a tone's envelope crosses half its steady level (measured over
    the stretch given), in seconds: its starts and ends, in turn."""
    level = tone_envelope(mono, rate, frequency_hz)
    steady = float(np.median(level[int(steady_from_s * rate):int(steady_to_s * rate)]))
    above = level > 0.5 * steady
    return list(np.flatnonzero(np.diff(above.astype(np.int8))) / rate)


def merged_tones(tones):
    """Neighbouring tones of one pitch as one: a synthesised note's attack
    reads a few hertz off its pitch."""
    out = []
    for tone in tones:
        if out and abs(tone.frequency_hz - out[-1].frequency_hz) <= 0.03 * tone.frequency_hz:
            out[-1] = type(tone)(out[-1].start_s, tone.end_s, out[-1].frequency_hz)
        else:
            out.append(tone)
    return out


def _best_lag(reference, chunk, lo, hi):
    """Where in reference (between sample lo and hi) chunk fits best, by
    normalised correlation."""
    lo, hi = max(0, lo), min(len(reference) - len(chunk), hi)
    best, best_score = lo, -2.0
    norm = np.linalg.norm(chunk) or 1.0
    for at in range(lo, hi + 1):
        part = reference[at:at + len(chunk)]
        score = float(np.dot(part, chunk)) / ((np.linalg.norm(part) or 1.0) * norm)
        if score > best_score:
            best, best_score = at, score
    return best


def lost_at_resume(whole, whole_onset_s, paused, paused_onset_s, resumed_s, rate,
                   window_s=0.005):
    """How much of a sound was skipped (positive) or heard twice (negative)
    across a pause, in seconds: the paused recording is set against the one
    played through, sample for sample from its start; where it fades out
    (its level falls below half the other's) and where what it resumes with
    is found in the other give the file's time at each side."""
    head = paused[int(paused_onset_s * rate):int((paused_onset_s + 0.4) * rate)]
    start = int(whole_onset_s * rate)
    shift = int(paused_onset_s * rate) - _best_lag(whole, head, start - int(0.01 * rate),
                                                    start + int(0.01 * rate))
    size = int(window_s * rate)
    stop = None
    for at in range(int((paused_onset_s + 0.3) * rate), int(resumed_s * rate) - size, size):
        own = np.sqrt(np.mean(paused[at:at + size] ** 2))
        other = np.sqrt(np.mean(whole[at - shift:at - shift + size] ** 2))
        if own < 0.5 * other:
            stop = at
            break
    if stop is None:
        raise AssertionError("no fade out found before the resume")
    stopped_at = stop - shift
    chunk_from = int((resumed_s + 0.03) * rate)
    chunk = paused[chunk_from:chunk_from + int(0.2 * rate)]
    match = _best_lag(whole, chunk, stopped_at - int(0.3 * rate), stopped_at + int(0.3 * rate))
    resumed_at = match - (chunk_from - int(resumed_s * rate))
    return (resumed_at - stopped_at) / rate

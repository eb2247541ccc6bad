#!/usr/bin/python3
"""Real MIDI files' lengths and note times as the player plays them, against
fluidsynth's own file player and against GStreamer's MIDI parser alone.

    bench/midi_tempo_bench.py [--build DIR] [--files N] [--parallel 6] [--all] [--changing-only]

The files come from Debian's openttd-openmsx, planetblupi-music-midi and
mma (its examples), the reference render from fluidsynth's command-line
player (`fluidsynth -ni -F out.wav TimGM6mb.sf2 file.mid`); all are installed
when missing, as root or through sudo, with no recommended packages (no other
soundfont). Each file is rendered three ways as fast as each goes, with the
same soundfont:

- the player's media device (tests/tools/device_driver into a WAV file), its
  length the one the device tells less the ring-out second it adds;
- fluidsynth's own player, the reference for where each note sounds;
- GStreamer alone (filesrc ! midiparse ! fluiddec), as the player plays a
  file without its MIDI reader.

The tempo map's length is read from the file here (every tempo event of
every track, 120 bpm before the first). Note times: the onsets found in the
reference (a rise of 9 dB or more in 64-sample frames, 16 samples apart)
are looked for in the other render: the 50 ms of the reference around each
is matched (normalised cross-correlation of 0.9 or more) against the other
within 20 ms either way; the table gives the share found, the median
distance of those found and the share of those within one 64-frame block
of the synthesiser (1.45 ms), where both renders start their notes.
By default only the files whose tempo changes are listed one by one, with a
summary of all.
"""

import argparse
import glob
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.dont_write_bytecode = True

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
PACKAGES = {"openttd-openmsx": "/usr/share/games/openttd/baseset/openmsx/*.mid",
            "planetblupi-music-midi": "/usr/share/planetblupi/music/*.mid",
            "mma": "/usr/share/doc/mma/examples/*/*.mid"}
RATE = 44100
RING_OUT_MS = 1000
FRAME = 64
HOP = 16
RISE_DB = 9.0
SEARCH_MS = 20.0
MATCHED = 0.9
# Both synthesisers start a note at one of their 64-frame blocks.
BLOCK_MS = 64 * 1000.0 / 44100 + 0.05


def real_midi_files():
    missing = [name for name, pattern in PACKAGES.items() if not glob.glob(pattern)]
    if not shutil.which("fluidsynth"):
        missing.append("fluidsynth")
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-o", "DPkg::Lock::Timeout=900",
                               "--no-install-recommends"] + missing, check=True)
    return sorted(path for pattern in PACKAGES.values() for path in glob.glob(pattern))


def tempo_map(path):
    """(length in ms by the tempo map, number of distinct tempi, SMPTE or not)."""
    data = open(path, "rb").read()
    if data[:4] == b"RIFF":
        data = data[data.index(b"MThd"):]
    division = struct.unpack(">H", data[12:14])[0]
    at, tempi, end = 8 + struct.unpack(">I", data[4:8])[0], [], 0
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
        body, at = data[at + 8:at + 8 + size], at + 8 + size
        if kind != b"MTrk":
            continue
        pos, pulse, running = 0, 0, 0
        while pos < len(body):
            delta = 0
            while True:
                byte = body[pos]
                pos += 1
                delta = delta << 7 | (byte & 0x7F)
                if byte < 0x80:
                    break
            pulse += delta
            status = body[pos]
            if status < 0x80:
                status = running
            else:
                pos += 1
            if status == 0xFF:
                kind, pos = body[pos], pos + 1
                length = 0
                while True:
                    byte = body[pos]
                    pos += 1
                    length = length << 7 | (byte & 0x7F)
                    if byte < 0x80:
                        break
                if kind == 0x51 and length == 3:
                    tempi.append((pulse, int.from_bytes(body[pos:pos + 3], "big") or 500000))
                pos += length
                if kind == 0x2F:
                    break
            elif status in (0xF0, 0xF7):
                length = 0
                while True:
                    byte = body[pos]
                    pos += 1
                    length = length << 7 | (byte & 0x7F)
                    if byte < 0x80:
                        break
                pos += length
            else:
                pos += 1 if (status & 0xE0) == 0xC0 else 2
                running = status
        end = max(end, pulse)
    if division & 0x8000:
        fps = 256 - (division >> 8)
        ticks = (30 if fps == 29 else fps) * (division & 0xFF)
        return end * (1001000 if fps == 29 else 1000000) / ticks / 1000, 1, True
    us, last_pulse, tempo = 0.0, 0, 500000
    for pulse, value in sorted(tempi, key=lambda change: change[0]):
        us += (pulse - last_pulse) * tempo / division
        last_pulse, tempo = pulse, value
    us += (end - last_pulse) * tempo / division
    return us / 1000, len({value for pulse, value in tempi} | ({500000} if not tempi or tempi[0][0] > 0 else set())), False


def read_wav(path):
    """Mono float samples of a 16-bit WAV, read to the file's end whatever its
    header says (a render stopped by its end writes no final sizes)."""
    data = open(path, "rb").read()
    channels = struct.unpack("<H", data[22:24])[0]
    start = data.index(b"data") + 8
    samples = np.frombuffer(data[start:start + (len(data) - start) // (2 * channels) * 2 * channels], dtype="<i2")
    return samples.reshape(-1, channels).mean(axis=1) / 32768.0


def onsets(samples):
    """Onset times in ms: frames whose energy rises RISE_DB over the frame
    FRAME samples before, above -50 dB of the loudest, 30 ms apart."""
    squares = np.concatenate(([0.0], np.cumsum(samples.astype(np.float64) ** 2)))
    starts = np.arange(0, len(samples) - FRAME, HOP)
    energy = squares[starts + FRAME] - squares[starts] + 1e-12
    level = 10 * np.log10(energy)
    back = FRAME // HOP
    rise = level[back:] - level[:-back]
    loud = level[back:] > level.max() - 50
    found, last = [], -1e9
    for index in np.nonzero((rise >= RISE_DB) & loud)[0]:
        ms = (starts[index + back]) * 1000.0 / RATE
        if ms - last >= 30:
            found.append(ms)
            last = ms
    return np.array(found)


def lags(reference, other, at_ms):
    """Where each onset of the reference sounds in other: the lag in ms, within
    SEARCH_MS, at which a stretch of the reference from just before the onset
    best matches other's samples (the same synthesiser and soundfont render
    the same waveform, at whatever level), or None where nothing there
    matches it (a correlation under MATCHED)."""
    before, after = int(0.005 * RATE), int(0.045 * RATE)
    search = int(SEARCH_MS * RATE / 1000)
    size = 1 << int(np.ceil(np.log2(before + after + 2 * search)))
    found = []
    for ms in at_ms:
        start = int(ms * RATE / 1000) - before
        if start - search < 0 or start + before + after + search > min(len(reference), len(other)):
            continue
        piece = reference[start:start + before + after]
        around = other[start - search:start + before + after + search]
        norm = np.sqrt(np.sum(piece ** 2))
        if norm < 1e-6:
            continue
        correlation = np.fft.irfft(np.fft.rfft(around, size) * np.conj(np.fft.rfft(piece, size)), size)
        correlation = correlation[:2 * search + 1]
        squares = np.concatenate(([0.0], np.cumsum(around ** 2)))
        window = np.sqrt(np.maximum(squares[before + after:before + after + 2 * search + 1] -
                                    squares[:2 * search + 1], 1e-18))
        score = correlation / (norm * window)
        best = int(np.argmax(score))
        found.append((best - search) * 1000.0 / RATE if score[best] >= MATCHED else None)
    return found


def matched(reference, other, at_ms):
    """(share of the reference's onsets found in other, the median distance
    of those found in ms, the share of those found within one block of the
    synthesiser)."""
    found = lags(reference, other, at_ms)
    near = np.abs([lag for lag in found if lag is not None])
    if not found or len(near) == 0:
        return 0.0, float("nan"), 0.0
    return len(near) / len(found), float(np.median(near)), float(np.mean(near <= BLOCK_MS))


def render_player(build, path, out):
    result = subprocess.run([os.path.join(build, "tests", "tools", "device_driver"), path, "--audio-sink",
                             f"audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location={out}"],
                            check=True, timeout=600, capture_output=True, text=True,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    told = int(result.stdout.split("length=")[1].split()[0])
    return told - RING_OUT_MS


def render_fluidsynth(path, out):
    subprocess.run(["fluidsynth", "-ni", "-q", "-r", str(RATE), "-F", out, SOUNDFONT, path], check=True,
                   timeout=600, capture_output=True)


def render_gstreamer(path, out):
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "midiparse", "!", "fluiddec",
                    f"soundfont={SOUNDFONT}", "!", "audioconvert", "!", "audio/x-raw,format=S16LE", "!",
                    "wavenc", "!", "filesink", f"location={out}"], check=True, timeout=600, capture_output=True)


def measure_one(build, scratch, index, path):
    map_ms, tempi, smpte = tempo_map(path)
    renders = {}
    player_ms = render_player(build, path, os.path.join(scratch, f"{index}-player.wav"))
    render_fluidsynth(path, os.path.join(scratch, f"{index}-fluidsynth.wav"))
    render_gstreamer(path, os.path.join(scratch, f"{index}-gstreamer.wav"))
    for name in ("player", "fluidsynth", "gstreamer"):
        renders[name] = read_wav(os.path.join(scratch, f"{index}-{name}.wav"))
        os.remove(os.path.join(scratch, f"{index}-{name}.wav"))
    reference = onsets(renders["fluidsynth"])
    return {"name": os.path.relpath(path, "/usr/share"), "map_ms": map_ms, "tempi": tempi, "smpte": smpte,
            "player_ms": player_ms, "onsets": len(reference),
            "heard_ms": {name: len(samples) * 1000.0 / RATE for name, samples in renders.items()},
            "player": matched(renders["fluidsynth"], renders["player"], reference),
            "gstreamer": matched(renders["fluidsynth"], renders["gstreamer"], reference)}


def measure(build, files=None, parallel=6, changing_only=False):
    """One row for each file (each whose tempo changes, with changing_only)."""
    paths = real_midi_files()
    if changing_only:
        paths = [path for path in paths if tempo_map(path)[1] > 1]
    paths = paths[:files]
    scratch = tempfile.mkdtemp(prefix="player-midi-tempo-")
    try:
        with ThreadPoolExecutor(max_workers=parallel) as pool:
            return list(pool.map(lambda item: measure_one(build, scratch, *item), enumerate(paths)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def summary(results):
    """Medians over all files and over those whose tempo changes."""
    def of(rows):
        if not rows:
            return None
        return {"files": len(rows),
                "length_off_ms": max(abs(row["player_ms"] - row["map_ms"]) for row in rows),
                "gst_length_off_ms": max(abs(row["heard_ms"]["gstreamer"] - row["map_ms"]) for row in rows),
                "matched": statistics.median(row["player"][0] for row in rows),
                "median_ms": statistics.median(row["player"][1] for row in rows if row["player"][0] > 0),
                "in_block": statistics.median(row["player"][2] for row in rows if row["player"][0] > 0),
                "gst_matched": statistics.median(row["gstreamer"][0] for row in rows)}
    return of(results), of([row for row in results if row["tempi"] > 1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build")))
    parser.add_argument("--files", type=int, default=None)
    parser.add_argument("--parallel", type=int, default=6)
    parser.add_argument("--all", action="store_true", help="list every file, not only those whose tempo changes")
    parser.add_argument("--changing-only", action="store_true", help="render only the files whose tempo changes")
    args = parser.parse_args()
    results = measure(os.path.abspath(args.build), args.files, args.parallel, args.changing_only)
    print(f"{'file':46} {'tempi':>5} {'map s':>7} {'player s':>8} {'fluidsynth s':>12} {'gst s':>7}"
          f" {'onsets':>6} {'player: found  median ms  in a block':>37} {'gst matched':>11}")
    for row in results:
        if row["tempi"] <= 1 and not args.all:
            continue
        share, median, in_block = row["player"]
        print(f"{row['name'][-46:]:46} {row['tempi']:5d} {row['map_ms'] / 1000:7.1f} {row['player_ms'] / 1000:8.1f}"
              f" {row['heard_ms']['fluidsynth'] / 1000:12.1f} {row['heard_ms']['gstreamer'] / 1000:7.1f}"
              f" {row['onsets']:6d} {100 * share:13.1f} % {median:9.2f} {100 * in_block:9.1f} %"
              f" {100 * row['gstreamer'][0]:9.1f} %")
    for label, figures in zip(("all files", "tempo changes"), summary(results)):
        if figures:
            print(f"{label} ({figures['files']}): player's length from the map's at most "
                  f"{figures['length_off_ms']:.1f} ms (GStreamer alone {figures['gst_length_off_ms'] / 1000:.1f} s);"
                  f" reference onsets found, median {100 * figures['matched']:.1f} %, at a median "
                  f"{figures['median_ms']:.2f} ms, median {100 * figures['in_block']:.1f} % within a block;"
                  f" GStreamer alone found, median {100 * figures['gst_matched']:.1f} %")


if __name__ == "__main__":
    main()

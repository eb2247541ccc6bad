#!/usr/bin/python3
"""Loudness of real General MIDI files as the player plays them, against the
synthesiser's fixed gain: integrated LUFS (ITU-R BS.1770 through libebur128)
of each file's first seconds, and how often the limiter at -1 dBFS acts.

    bench/midi_loudness_bench.py [--build DIR] [--seconds 20] [--files N] [--parallel 6]

The files come from Debian's openttd-openmsx and planetblupi-music-midi,
installed when missing (as root or through sudo). "Fixed gain" is a render
of the same file at the synthesiser's gain 1.5 with no measure (the level
every MIDI file played at before): its share of 50 ms frames whose peak
passes -1 dBFS is what the limiter had to act on. "Player" is what the media
device sends its sink, in real time (the measure runs beside it as it would
for a listener), with its share of frames at the limiter's ceiling.
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import loudness  # noqa: E402

PACKAGES = {"openttd-openmsx": "/usr/share/games/openttd/baseset/openmsx",
            "planetblupi-music-midi": "/usr/share/planetblupi/music"}
RATE = 44100
REFERENCE_LUFS = -18.0


def real_midi_files():
    missing = [name for name, folder in PACKAGES.items() if not glob.glob(os.path.join(folder, "*.mid"))]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-o", "DPkg::Lock::Timeout=900",
                               "--no-install-recommends"] + missing, check=True)
    return sorted(path for folder in PACKAGES.values() for path in glob.glob(os.path.join(folder, "*.mid")))


def read_wav(path, seconds):
    with wave.open(path) as recorded:
        frames = recorded.readframes(min(recorded.getnframes(), int(seconds * recorded.getframerate())))
        channels = recorded.getnchannels()
    return np.frombuffer(frames, dtype="<i2").reshape(-1, channels) / 32768.0


def fixed_gain(path, out, seconds):
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "midiparse", "!",
                    "fluiddec", "synth-gain=1.5", "!", "audioconvert", "!",
                    "audio/x-raw,format=F32LE,rate=44100,channels=2", "!", "filesink",
                    f"location={out}"], check=True, timeout=120)
    whole = np.fromfile(out, dtype="<f4").reshape(-1, 2).astype(np.float64)
    samples = whole[:int(seconds * RATE)]
    return (loudness.integrated_lufs(samples, RATE), loudness.share_at_ceiling(samples, RATE, margin_db=0.0),
            loudness.integrated_lufs(whole, RATE))


def player(build, path, out, seconds):
    sink = f"identity sync=true ! wavenc ! filesink async=false location={out}"
    subprocess.run([os.path.join(build, "tests", "tools", "device_driver"), path, "--audio-sink", sink,
                    "--seconds", str(seconds)], check=True, timeout=seconds + 60,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    samples = read_wav(out, seconds)
    return loudness.integrated_lufs(samples, RATE), loudness.share_at_ceiling(samples, RATE)


def measure(build, seconds=20.0, files=None, parallel=6):
    """{file name: ((fixed LUFS, fixed share over the ceiling), (player LUFS, player share at it))},
    each LUFS the whole file's: the fixed render's of the whole file, the
    player's over its first seconds moved by the file's own difference
    between those seconds and the whole (the gain is the whole file's, so a
    loud opening stays louder than the rest)."""
    paths = real_midi_files()[:files]
    scratch = tempfile.mkdtemp(prefix="player-midi-loudness-")
    try:
        def one(index_path):
            index, path = index_path
            opening, over, whole = fixed_gain(path, os.path.join(scratch, f"{index}-fixed.f32"), seconds)
            heard, at_ceiling = player(build, path, os.path.join(scratch, f"{index}-player.wav"), seconds)
            return os.path.basename(path), ((whole, over), (heard - (opening - whole), at_ceiling))
        with ThreadPoolExecutor(max_workers=parallel) as pool:
            return dict(pool.map(one, enumerate(paths)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def summary(results):
    """Medians and extremes of both columns, for bench/run's table."""
    def of(column):
        lufs = [pair[column][0] for pair in results.values()]
        shares = [pair[column][1] for pair in results.values()]
        off = [abs(value - REFERENCE_LUFS) for value in lufs]
        return {"median_lufs": statistics.median(lufs), "spread_lu": max(lufs) - min(lufs),
                "worst_off_lu": max(off), "median_share": statistics.median(shares),
                "largest_share": max(shares)}
    return of(0), of(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build")))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--files", type=int, default=None)
    parser.add_argument("--parallel", type=int, default=6)
    args = parser.parse_args()
    results = measure(os.path.abspath(args.build), args.seconds, args.files, args.parallel)
    print(f"{'file':32} {'fixed LUFS':>10} {'over -1 dBFS':>12} {'player LUFS':>11} {'at ceiling':>10}"
          f"   (whole-file LUFS; limiter shares of the first {args.seconds:g} s)")
    for name, ((fixed_lufs, fixed_share), (lufs, share)) in sorted(results.items()):
        print(f"{name:32} {fixed_lufs:10.1f} {100 * fixed_share:11.1f}% {lufs:11.1f} {100 * share:9.1f}%")
    before, after = summary(results)
    for label, figures in (("fixed gain", before), ("player", after)):
        print(f"{label}: median {figures['median_lufs']:.1f} LUFS, spread {figures['spread_lu']:.1f} LU, "
              f"farthest from -18 {figures['worst_off_lu']:.1f} LU, frames on the limiter "
              f"median {100 * figures['median_share']:.1f} % (most {100 * figures['largest_share']:.1f} %)")


if __name__ == "__main__":
    main()

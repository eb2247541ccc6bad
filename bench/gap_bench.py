#!/usr/bin/python3
"""The silence between files in an unattended run of the player, read from
the private sound server's recording: median and largest gap, and how much
shorter than written each file was heard.

    bench/gap_bench.py [--build DIR] [--files 24] [--seconds 0.5] [--kind wav|avi|wav-avi]

AVIs take the ordinary way from file to file (no file joins a video): their
figure is the time from one file's end to the next one's first sound.
wav-avi alternates WAVs and AVIs and tells the WAV -> AVI and AVI -> WAV
joins apart.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import media_files  # noqa: E402
import x_window  # noqa: E402
from harness import Session  # noqa: E402

FREQUENCIES = [400, 500, 600, 700, 800, 900]


def measure(build_dir, files=24, seconds=0.5, kind="wav"):
    """Plays files tones unattended; returns the gaps between them and how
    much shorter than written each was heard, both in ms."""
    with tempfile.TemporaryDirectory(prefix="player-bench-gap-") as folder, \
            Session("bench_gap") as session:
        for i in range(files):
            frequency = FREQUENCIES[i % len(FREQUENCIES)]
            if kind == "avi" or (kind == "wav-avi" and i % 2):
                media_files.write_avi(os.path.join(folder, f"{i:03d}.avi"), seconds, frequency)
            else:
                media_files.write_tone_wav(os.path.join(folder, f"{i:03d}.wav"), [(frequency, seconds)])
        program = session.run([os.path.join(os.path.abspath(build_dir), "player")], cwd=folder)
        window = session.window("Player")
        recording = session.record()
        clicked = recording.seconds_at(time.monotonic())
        x_window.click(session.env(), window, 60, 54)
        onset = recording.wait_for_sound(2.0, after_s=clicked)
        total = files * seconds
        recording.wait_for_silence(total + 30, silence_s=1.5, after_s=onset + total - 0.1)
        recording.stop()
        program.stop()
        segments = recording.segments(min_silence_s=0.001, start_s=clicked)
        tones = recording.tone_sequence(segments)
    if len(tones) != files:
        raise RuntimeError(f"heard {len(tones)} tones for {files} files:\n"
                           f"{recording.describe(segments)}")
    gaps_ms = [max(0.0, (b.start_s - a.end_s) * 1000) for a, b in zip(tones, tones[1:])]
    short_ms = [(seconds - tone.duration_s) * 1000 for tone in tones]
    return gaps_ms, short_ms


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build")))
    parser.add_argument("--files", type=int, default=24)
    parser.add_argument("--seconds", type=float, default=0.5)
    parser.add_argument("--kind", choices=("wav", "avi", "wav-avi"), default="wav")
    args = parser.parse_args()
    gaps_ms, short_ms = measure(args.build, args.files, args.seconds, args.kind)
    if args.kind == "wav-avi":
        for name, joins in (("WAV -> AVI", gaps_ms[0::2]), ("AVI -> WAV", gaps_ms[1::2])):
            print(f"{name}: silence median {statistics.median(joins):.1f} ms, largest {max(joins):.1f} ms "
                  f"over {len(joins)} joins")
    print(f"{args.files} {args.kind.upper()} files of {args.seconds:g} s played unattended")
    print(f"{'figure':<38}{'median':>9}{'largest':>9}{'goal':>18}")
    print(f"{'silence between files (ms)':<38}{statistics.median(gaps_ms):9.1f}{max(gaps_ms):9.1f}"
          f"{'median <= 50':>18}")
    print(f"{'heard shorter than written (ms)':<38}{statistics.median(short_ms):9.1f}"
          f"{max(short_ms):9.1f}{'none shortened':>18}")


if __name__ == "__main__":
    main()

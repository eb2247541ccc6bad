#!/usr/bin/python3
"""Silence at each join and each file's heard length against its written
length, for the player, gst-play-1.0 and gst-play-1.0 --gapless in the same
run, read from the private sound server's recording: files of one format, a
change of format at every join, and WAV to MIDI and back.

    bench/join_bench.py [--build DIR] [--runs 2]
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import media_files  # noqa: E402
import x_window  # noqa: E402
from sound_analysis import merged_tones  # noqa: E402
from harness import Session  # noqa: E402

SECONDS = 1.0
# Silence a player makes is digital silence. A MIDI file's last notes ring
# out until they fall below -60 dBFS, so the end of that ring-out is quiet
# sound of the file, not a gap: silence is read well below it.
THRESHOLD_DBFS = -75.0


def wav(rate, channels):
    return lambda path, hz: media_files.write_tone_wav(path + ".wav", [(hz, SECONDS)], rate=rate,
                                                       channels=channels)


def midi(path, hz):
    note = {440: 69, 554: 73, 659: 76, 880: 81}[hz]
    return media_files.write_midi(path + ".mid", [(note, SECONDS, 120)], program=80)


# The MIDI files (second and fourth) sound notes whose ring-out holds its
# pitch: some of the synthesiser's notes pass through an overtone of their
# own as they fade, which the analysis would hear as a tone of its own.
FREQUENCIES = [440, 659, 554, 880]
CASES = {
    "same format": [wav(44100, 2)] * 4,
    "format change": [wav(44100, 2), wav(22050, 1)] * 2,
    "WAV to MIDI": [wav(44100, 2), midi] * 2,
}



def play(session, argv, cwd, click):
    """Joins' silences and heard minus written lengths, in ms."""
    recording = session.record()
    program = session.run(argv, cwd=cwd, name=os.path.basename(argv[0]))
    try:
        if click:
            window = session.window("Player")
            x_window.click(session.env(), window, 60, 54)
        recording.wait_for_sound(5.0)
        recording.wait_for_silence(4 * SECONDS + 20, silence_s=1.0, threshold_dbfs=THRESHOLD_DBFS)
    finally:
        program.stop()
        recording.stop()
    segments = recording.segments(threshold_dbfs=THRESHOLD_DBFS, min_silence_s=0.001)
    # A synthesised note's attack may read as a short tone of its own.
    tones = merged_tones([t for t in recording.tone_sequence(segments) if t.duration_s >= 0.03])
    if len(tones) != 4:
        raise RuntimeError(f"{argv[0]}: heard {len(tones)} tones:\n{recording.describe(segments)}")
    # Silence at a join: the gaps between segments around each tone boundary.
    silences = []
    for before, after in zip(tones, tones[1:]):
        gap = sum(max(0.0, b.start_s - a.end_s) for a, b in zip(segments, segments[1:])
                  if before.end_s - 0.3 <= a.end_s and b.start_s <= after.start_s + 0.3)
        silences.append(gap * 1000)
    heard = [(tone.duration_s - SECONDS) * 1000 for tone in tones]
    return silences, heard


def measure(build_dir, runs=2):
    """{case: {program: (silences ms, heard minus written ms)}} pooled over runs."""
    results = {}
    with Session("bench_join") as session:
        for case, writers in CASES.items():
            with tempfile.TemporaryDirectory(prefix="player-bench-join-") as folder:
                paths = [write(os.path.join(folder, f"{i}_{hz}"), hz)
                         for i, (write, hz) in enumerate(zip(writers, FREQUENCIES))]
                programs = {
                    "player": ([os.path.join(os.path.abspath(build_dir), "player")], True),
                    "gst-play-1.0": (["gst-play-1.0", "--no-interactive", "--audiosink=pulsesink"] +
                                     [str(p) for p in paths], False),
                    "gst-play-1.0 --gapless": (["gst-play-1.0", "--no-interactive", "--gapless",
                                                "--audiosink=pulsesink"] + [str(p) for p in paths],
                                               False),
                }
                results[case] = {name: ([], []) for name in programs}
                for _ in range(runs):
                    for name, (argv, click) in programs.items():
                        silences, heard = play(session, argv, folder, click)
                        results[case][name][0].extend(silences)
                        results[case][name][1].extend(heard)
    return results


def print_table(results):
    print(f"\n{'case':<14} {'program':<24} {'silence ms median':>17} {'largest':>8} "
          f"{'heard-written ms median':>23} {'worst':>7}")
    for case, programs in results.items():
        for name, (silences, heard) in programs.items():
            worst = min(heard, key=lambda x: -abs(x))
            print(f"{case:<14} {name:<24} {statistics.median(silences):17.1f} {max(silences):8.1f} "
                  f"{statistics.median(heard):23.1f} {worst:7.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build")))
    parser.add_argument("--runs", type=int, default=2)
    args = parser.parse_args()
    print_table(measure(args.build, args.runs))


if __name__ == "__main__":
    main()

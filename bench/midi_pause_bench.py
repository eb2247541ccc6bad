#!/usr/bin/python3
"""Time lost at each Pause and Play of a MIDI file in the player, read from
the private sound server's recording: each paused play is set against one
played through (sound_analysis.lost_at_resume); positive is music skipped,
negative heard twice.

    bench/midi_pause_bench.py [--build DIR] [--pauses 6]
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
import sound_analysis  # noqa: E402
from harness import RATE, Session  # noqa: E402
from player_window import PlayerWindow, wait_seconds  # noqa: E402


def measure(build, pauses=6):
    """The time lost at each pause, in ms."""
    os.environ["PLAYER_BUILD_DIR"] = os.path.abspath(build)
    with tempfile.TemporaryDirectory(prefix="player-bench-midi-pause-") as folder, \
            Session("bench_midi_pause") as session:
        # A rising run of piano notes, so every stretch of it is unlike the rest.
        media_files.write_midi(os.path.join(folder, "a.mid"), [(48 + step, 0.25, 100) for step in range(24)])
        player = PlayerWindow(session, folder)

        def play(start, pause_after_s):
            recording = session.record()
            start()
            onset = recording.wait_for_sound(3.0, after_s=0, threshold_dbfs=-60.0)
            resumed = None
            if pause_after_s is not None:
                wait_seconds(pause_after_s)
                player.click_button("Pause")
                recording.wait_for_silence(1.0, silence_s=0.3, after_s=onset, threshold_dbfs=-70.0)
                resumed_at = recording.seconds_at(time.monotonic())
                player.click_button("Play")
                resumed = recording.wait_for_sound(1.0, after_s=resumed_at, threshold_dbfs=-60.0)
            recording.wait_for_silence(10.0, silence_s=0.5, after_s=onset, threshold_dbfs=-60.0)
            recording.stop()
            return recording.mono(), onset, resumed

        whole, whole_onset, _ = play(lambda: player.click_row(0), None)
        lost_ms = []
        for n in range(pauses):
            paused, onset, resumed = play(lambda: player.click_button("Play"), 0.7 + 0.37 * n)
            lost_ms.append(1000 * sound_analysis.lost_at_resume(whole, whole_onset, paused, onset, resumed, RATE))
    return lost_ms


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build")))
    parser.add_argument("--pauses", type=int, default=6)
    args = parser.parse_args()
    lost = measure(args.build, args.pauses)
    print("lost at each resume (ms): " + ", ".join(f"{value:.1f}" for value in lost))
    print(f"median {statistics.median(lost):.1f} ms, largest {max(lost, key=abs):.1f} ms")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""CPU seconds per second of playback: a program under test against
gst-play-1.0 on the same WAV, through the same private sound server, in the
same run. Reports the median of a few runs of each and their ratio.

    bench/cpu_vs_gst_play.py [--build DIR] [--seconds 60] [--runs 3] [--player] [--bus]

With --bus every program runs on a private session bus, where the player
answers MPRIS2 and looks for an inhibit service.

By default the program under test is the media device's driver. Another
program is measured through Contender: its `start` hook begins playback once
the program is up (a click on a row, say) and its `ended` hook waits for the
end, after which the program is stopped; only CPU spent from `start` on is
counted.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time
from dataclasses import dataclass
from typing import Callable, Optional, Sequence

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import media_files  # noqa: E402
import x_window  # noqa: E402
from harness import Session, cpu_seconds_of  # noqa: E402

GOAL_RATIO = 1.05
PLAYER_GOAL_RATIO = 1.10


@dataclass
class Contender:
    name: str
    # The command, given the media file's path.
    argv: Callable[[str], Sequence[str]]
    # Called with (session, program, recording) once the program runs; begins
    # playback. None: the command plays the file as it starts.
    start: Optional[Callable] = None
    # Called with (session, program, recording, playback_s); returns once
    # playback is over. None: the command exits at the end by itself.
    ended: Optional[Callable] = None


def gst_play():
    return Contender("gst-play-1.0", lambda path: ["gst-play-1.0", "--no-interactive",
                                                   "--audiosink=pulsesink", path])


def device_driver(build_dir):
    driver = os.path.join(build_dir, "tests", "tools", "device_driver")
    return Contender("device_driver", lambda path: [driver, path])


def whole_player(build_dir):
    """The player itself: it starts in the WAV's folder and plays the file
    when its row is clicked, as a person would start it."""
    def start(session, program, recording):
        window = session.window("Player")
        # The middle of the list's first row.
        x_window.click(session.env(), window, 60, 54)
    return Contender("player", lambda path: [os.path.join(build_dir, "player")], start,
                     ended_by_silence())


def ended_by_silence(silence_s=0.5):
    """An `ended` hook for a program that stays open: the sound has come and gone."""
    def ended(session, program, recording, playback_s):
        recording.wait_for_sound(10.0, after_s=0.0)
        recording.wait_for_silence(playback_s + 30.0, silence_s)
    return ended


def measure(session, contender, media_path, playback_s):
    """CPU seconds per second of playback for one run, and the seconds of
    sound actually heard (so a run that played nothing cannot pass unseen)."""
    recording = session.record()
    program = session.run(contender.argv(media_path), cwd=os.path.dirname(media_path),
                          name=contender.name)
    try:
        cpu_before_start = 0.0
        if contender.start:
            contender.start(session, program, recording)
            cpu_before_start = cpu_seconds_of(program.pid)
        if contender.ended:
            contender.ended(session, program, recording, playback_s)
            program.stop()
        else:
            program.wait(playback_s + 30.0)
    finally:
        program.stop()
        recording.stop()
    if not contender.ended and program.returncode != 0:
        raise RuntimeError(f"{contender.name} failed ({program.returncode}):\n{program.log_tail()}")
    heard_s = sum(segment.duration_s for segment in recording.segments())
    return (program.cpu_seconds() - cpu_before_start) / playback_s, heard_s


def compare(contenders, playback_s=60.0, runs=3, session_name="cpu_vs_gst_play", bus=False):
    """Runs each contender `runs` times, interleaved, on one WAV of playback_s;
    returns {name: [(cpu per second, heard seconds), ...]}."""
    results = {contender.name: [] for contender in contenders}
    with tempfile.TemporaryDirectory(prefix="player-bench-") as folder, \
            Session(session_name, bus=bus) as session:
        media = media_files.write_tone_wav(os.path.join(folder, "sixty_seconds.wav"),
                                           [(440, playback_s)], channels=2)
        for run in range(runs):
            for contender in contenders:
                started = time.monotonic()
                cpu, heard = measure(session, contender, media, playback_s)
                results[contender.name].append((cpu, heard))
                print(f"  run {run + 1}/{runs} {contender.name:<16} {cpu:.4f} CPU s/s, "
                      f"heard {heard:.2f} s, took {time.monotonic() - started:.1f} s", flush=True)
    return results


def print_table(results, baseline, playback_s, goal=f"{GOAL_RATIO:.2f}"):
    base = statistics.median(cpu for cpu, _ in results[baseline])
    print(f"\nCPU seconds per second of playback, {playback_s:g} s WAV, median of "
          f"{len(results[baseline])} runs")
    print(f"{'program':<16} {'median':>8} {'min':>8} {'max':>8} {'heard s':>8} {'ratio':>6}")
    for name, rows in results.items():
        cpus = [cpu for cpu, _ in rows]
        median = statistics.median(cpus)
        heard = statistics.median(heard for _, heard in rows)
        print(f"{name:<16} {median:8.4f} {min(cpus):8.4f} {max(cpus):8.4f} {heard:8.2f} "
              f"{median / base if base else float('inf'):6.2f}")
    print(f"goal: ratio against {baseline} at most {goal}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build")))
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--player", action="store_true",
                        help="measure the whole player program as well (goal ratio 1.10)")
    parser.add_argument("--bus", action="store_true",
                        help="run on a private session bus (the player's desktop side on)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    contenders = [device_driver(build), gst_play()]
    if args.player:
        contenders.insert(1, whole_player(build))
    results = compare(contenders, args.seconds, args.runs, bus=args.bus)
    print_table(results, "gst-play-1.0", args.seconds,
                goal=f"{GOAL_RATIO:.2f} for the driver, {PLAYER_GOAL_RATIO:.2f} for the player")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""What the player's sound costs the sound server, on PulseAudio and on
PipeWire (with WirePlumber and pipewire-pulse), against gst-play-1.0 on the
same WAV through the same private server in the same run:

- the server's CPU per second of steady playback spent on the stream (its
  daemons' per-thread figures between two moments, less what they spend
  with nothing playing), and the program's own;
- the player's click to its first sound and Pause to silence, from the
  recording;
- holes over 5 ms inside 20 s of a tone played while a busy loop runs on
  every core, for each program.

With --sweep, the server's cost of a stream for each buffer and chunk size
given to the desktop sink (gst-launch-1.0 ... ! pulsesink buffer-time=
latency-time=), from which the player's were chosen.

Medians of --runs runs, and ratios to gst-play-1.0.

    bench/sound_server_bench.py [--build DIR] [--servers pulseaudio,pipewire] [--runs 3]
                                [--seconds 6] [--load-runs 1] [--sweep]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import media_files  # noqa: E402
import x_window  # noqa: E402
from harness import RATE, Session  # noqa: E402
from sound_load import BusyLoops, dropouts  # noqa: E402

# Past start-up and the first file's preroll.
SETTLE_S = 2.0
LOAD_TONE_S = 20.0
FIRST_ROW = (60, 54)
PAUSE_BUTTON = (12, 12)
# (buffer-time, latency-time) in ms given to pulsesink by --sweep; gst-play's
# defaults are 200 and 10.
SWEEP = [(60, 20), (70, 10), (80, 10), (80, 15), (200, 10)]
# The monitor's reader asks for this latency, so that the sink's follows
# the stream under test, as a desktop's device does (the tests' 10 ms reader
# would set the pace for every stream).
KEEPER_LATENCY_MS = 500


def cpu_seconds(pids):
    """Seconds on a CPU of every thread of the processes, now."""
    total = 0
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tasks:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except OSError:
                continue
    return total / 1e9


def daemons(session):
    return [process.pid for process in session.sound.daemons()]


def idle_cost(session, window_s):
    before = cpu_seconds(daemons(session))
    time.sleep(window_s)
    return (cpu_seconds(daemons(session)) - before) / window_s


def steady(session, argv, folder, click, window_s, idle):
    """(server's CPU per second on the stream, the program's own)."""
    program = session.run(argv, cwd=folder, name=os.path.basename(argv[0]))
    try:
        if click:
            x_window.click(session.env(), session.window("Player"), *FIRST_ROW)
        time.sleep(SETTLE_S)
        server_before, own_before = cpu_seconds(daemons(session)), cpu_seconds([program.pid])
        time.sleep(window_s)
        server_after, own_after = cpu_seconds(daemons(session)), cpu_seconds([program.pid])
    finally:
        program.stop()
    return (server_after - server_before) / window_s - idle, (own_after - own_before) / window_s


def click_and_pause(session, build, folder):
    """(click to first sound, Pause to silence), in seconds, from the recording."""
    recording = session.record()
    program = session.run([os.path.join(build, "player")], cwd=folder, name="player")
    try:
        window = session.window("Player")
        clicked = recording.seconds_at(time.monotonic())
        x_window.click(session.env(), window, *FIRST_ROW)
        onset = recording.wait_for_sound(3.0, after_s=clicked)
        time.sleep(1.0)
        paused = recording.seconds_at(time.monotonic())
        x_window.click(session.env(), window, *PAUSE_BUTTON)
        silent = recording.wait_for_silence(3.0, silence_s=0.3, after_s=paused)
    finally:
        program.stop()
        recording.stop()
    return onset - clicked, silent - paused


def holes_under_load(session, argv, folder, click):
    """The holes over 5 ms inside the tone, played under a busy loop per core."""
    recording = session.record()
    program = None
    try:
        with BusyLoops():
            began = recording.seconds_at(time.monotonic())
            program = session.run(argv, cwd=folder, name=os.path.basename(argv[0]))
            if click:
                x_window.click(session.env(), session.window("Player"), *FIRST_ROW)
            onset = recording.wait_for_sound(10.0, after_s=began)
            end = recording.wait_for_silence(LOAD_TONE_S + 10.0, silence_s=0.3, after_s=onset)
    finally:
        if program:
            program.stop()
        recording.stop()
    return dropouts(recording.mono(onset, end), RATE)


def measure(build, server, runs, window_s, load_runs, sweep):
    figures = {"server": {}, "own": {}, "holes": {}, "click": [], "pause": [], "sweep": {}}
    with tempfile.TemporaryDirectory(prefix="player-bench-server-") as folder, \
            Session("bench_sound_server", server=server,
                    keeper_latency_ms=KEEPER_LATENCY_MS) as session:
        path = os.path.join(folder, "a_tone.wav")
        media_files.write_tone_wav(path, [(440, max(SETTLE_S + window_s + 5, LOAD_TONE_S))],
                                   channels=2)
        programs = {"player": ([os.path.join(build, "player")], True),
                    "gst-play-1.0": (["gst-play-1.0", "--no-interactive", "--audiosink=pulsesink",
                                      path], False)}
        idle = statistics.median(idle_cost(session, window_s) for _ in range(2))
        for _ in range(runs):
            for name, (argv, click) in programs.items():
                server_cost, own = steady(session, argv, folder, click, window_s, idle)
                figures["server"].setdefault(name, []).append(server_cost)
                figures["own"].setdefault(name, []).append(own)
            click_s, pause_s = click_and_pause(session, build, folder)
            figures["click"].append(click_s)
            figures["pause"].append(pause_s)
        for _ in range(load_runs):
            for name, (argv, click) in programs.items():
                figures["holes"].setdefault(name, []).append(holes_under_load(session, argv,
                                                                              folder, click))
        for buffer_ms, chunk_ms in (SWEEP if sweep else []):
            argv = ["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "wavparse", "!",
                    "pulsesink", f"buffer-time={buffer_ms * 1000}",
                    f"latency-time={chunk_ms * 1000}"]
            figures["sweep"][(buffer_ms, chunk_ms)] = statistics.median(
                steady(session, argv, folder, False, window_s, idle)[0] for _ in range(runs))
    return figures


def summary(figures):
    """The medians: server and own CPU of each program, holes and the longest
    of each, the player's click to sound and Pause to silence in ms."""
    out = {}
    for name in figures["server"]:
        out[name] = {"server": statistics.median(figures["server"][name]),
                     "own": statistics.median(figures["own"][name])}
        runs = figures["holes"].get(name, [])
        out[name]["holes"] = sum(len(holes) for holes in runs)
        out[name]["longest_hole_ms"] = 1000 * max(
            (length for holes in runs for _, length in holes), default=0.0)
    out["click_ms"] = 1000 * statistics.median(figures["click"])
    out["pause_ms"] = 1000 * statistics.median(figures["pause"])
    return out


def print_table(server, figures):
    print(f"\n== {server}")
    print(f"{'':<34} {'player':>9} {'gst-play':>9} {'ratio':>6}")
    for key, label in (("server", "server CPU s/s on the stream"), ("own", "own CPU s/s")):
        player = statistics.median(figures[key]["player"])
        peer = statistics.median(figures[key]["gst-play-1.0"])
        print(f"{label:<34} {player:9.4f} {peer:9.4f} {player / peer if peer > 0 else float('nan'):6.2f}")
    for name, runs in figures["holes"].items():
        longest = max((length for holes in runs for _, length in holes), default=0.0)
        print(f"holes > 5 ms under load, {name:<12}: {sum(len(h) for h in runs)} in {len(runs)} "
              f"run(s) of {LOAD_TONE_S:.0f} s, longest {longest * 1000:.0f} ms")
    print(f"player: click to sound {statistics.median(figures['click']) * 1000:.0f} ms "
          f"(runs {', '.join(f'{s * 1000:.0f}' for s in figures['click'])}), Pause to silence "
          f"{statistics.median(figures['pause']) * 1000:.0f} ms "
          f"(runs {', '.join(f'{s * 1000:.0f}' for s in figures['pause'])})")
    for (buffer_ms, chunk_ms), cost in figures["sweep"].items():
        print(f"pulsesink buffer {buffer_ms:>3} ms, chunk {chunk_ms:>2} ms: server CPU s/s {cost:.4f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build")))
    parser.add_argument("--servers", default="pulseaudio,pipewire")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=6.0)
    parser.add_argument("--load-runs", type=int, default=1)
    parser.add_argument("--sweep", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.environ.setdefault("PLAYER_BUILD_DIR", build)
    for server in args.servers.split(","):
        print_table(server, measure(build, server, args.runs, args.seconds, args.load_runs,
                                    args.sweep))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""CPU seconds per second of steady playback, the player against
gst-play-1.0 on the same file through the same private sound server, side by
side in one run: WAV, MIDI and AVI; a WAV against a bare
`filesrc ! wavparse ! pulsesink` pipeline too, the floor of playing one. Measured as the difference of the
per-thread figures of /proc/PID/task/*/schedstat between two moments well
after the start, so start-up is left out; reports medians and ratios, and
each program's busiest threads (medians over the runs, threads of one name
summed).

    bench/steady_cpu_bench.py [--build DIR] [--runs 3] [--seconds 10] [--kinds wav,midi,avi]
                              [--picture 64x48@10]

--picture sets the AVI's picture size and frame rate (MJPEG, as the tests write).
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
from harness import Session  # noqa: E402

# The first moment: past start-up, the first file's preroll and the window's
# first paints.
SETTLE_S = 3.0


def threads_cpu(pid):
    """{thread name and id: seconds on a CPU} of every thread of pid now."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        out[(name, tid)] = ns / 1e9
    return out


# The AVI's picture: width, height, frames per second.
PICTURE = (64, 48, 10)


def write_media(folder, kind, seconds, picture=PICTURE):
    path = os.path.join(folder, f"steady.{kind}")
    if kind == "wav":
        media_files.write_tone_wav(path, [(440, seconds)], channels=2)
    elif kind == "midi":
        path = os.path.join(folder, "steady.mid")
        notes = [(60 + (i % 12), 0.5, 100) for i in range(int(seconds * 2))]
        media_files.write_midi(path, notes)
    else:
        width, height, rate = picture
        frames, buffers = int(seconds * rate), int(seconds * 44100 / 1024) + 1
        subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={frames}", "!",
                        f"video/x-raw,width={width},height={height},framerate={rate}/1", "!",
                        "jpegenc", "!",
                        "avimux", "name=mux", "!", "filesink", f"location={path}",
                        "audiotestsrc", f"num-buffers={buffers}", "samplesperbuffer=1024", "!",
                        "audio/x-raw,rate=44100,channels=1,format=S16LE", "!", "mux."],
                       check=True, timeout=60)
    return path


def steady(session, argv, cwd, click, window_s):
    """CPU per second between two moments, and per thread."""
    program = session.run(argv, cwd=cwd, name=os.path.basename(argv[0]))
    try:
        if click:
            window = session.window("Player")
            x_window.click(session.env(), window, 60, 54)
        time.sleep(SETTLE_S)
        before = threads_cpu(program.pid)
        time.sleep(window_s)
        after = threads_cpu(program.pid)
    finally:
        program.stop()
    per_thread = {key: (after[key] - before.get(key, 0.0)) / window_s for key in after}
    return sum(per_thread.values()), per_thread


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build")))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--kinds", default="wav,midi,avi")
    parser.add_argument("--picture", default="64x48@10", help="the AVI's WIDTHxHEIGHT@RATE")
    args = parser.parse_args()
    size, rate = args.picture.split("@")
    width, height = size.split("x")
    print_table(measure(os.path.abspath(args.build), args.kinds.split(","), args.runs, args.seconds,
                        (int(width), int(height), int(rate))))


def measure(build, kinds, runs=3, window_s=10.0, picture=PICTURE):
    """{kind: {program: [cpu per second]}}, and {(kind, program): per-thread
    figures of the last run}."""
    results, threads = {}, {}
    length_s = SETTLE_S + window_s + 5
    with Session("bench_steady_cpu") as session:
        for kind in kinds:
            with tempfile.TemporaryDirectory(prefix="player-bench-cpu-") as folder:
                path = write_media(folder, kind, length_s, picture)
                programs = {"player": ([os.path.join(build, "player")], True),
                            "gst-play-1.0": (["gst-play-1.0", "--no-interactive",
                                              "--audiosink=pulsesink", path], False)}
                if kind == "wav":
                    programs["bare pipeline"] = (["gst-launch-1.0", "-q", "filesrc", f"location={path}",
                                                  "!", "wavparse", "!", "pulsesink"], False)
                results[kind] = {name: [] for name in programs}
                for _ in range(runs):
                    for name, (argv, click) in programs.items():
                        total, per_thread = steady(session, argv, folder, click, window_s)
                        results[kind][name].append(total)
                        threads.setdefault((kind, name), []).append(by_name(per_thread))
    return results, {key: median_by_name(runs_seen) for key, runs_seen in threads.items()}


def by_name(per_thread):
    """{thread name: CPU per second}, threads of one name summed."""
    out = {}
    for (name, _), cpu in per_thread.items():
        out[name] = out.get(name, 0.0) + cpu
    return out


def median_by_name(runs_seen):
    """{thread name: median over the runs}, a run without the thread counting 0."""
    names = {name for run in runs_seen for name in run}
    return {name: statistics.median(run.get(name, 0.0) for run in runs_seen) for name in names}


def print_table(measured):
    results, threads = measured
    print(f"\n{'kind':<6} {'player s/s':>11} {'gst-play s/s':>13} {'ratio':>6} {'bare s/s':>9} {'ratio':>6}")
    for kind, programs in results.items():
        player = statistics.median(programs["player"])
        peer = statistics.median(programs["gst-play-1.0"])
        line = f"{kind:<6} {player:11.4f} {peer:13.4f} {player / peer:6.2f}"
        if "bare pipeline" in programs:
            bare = statistics.median(programs["bare pipeline"])
            line += f" {bare:9.4f} {player / bare:6.2f}"
        print(line)
    for (kind, name), per_thread in threads.items():
        busiest = sorted(per_thread.items(), key=lambda item: -item[1])[:5]
        print(f"{name}'s busiest threads, {kind} (medians): " +
              ", ".join(f"{thread} {cpu:.4f}" for thread, cpu in busiest))


if __name__ == "__main__":
    main()

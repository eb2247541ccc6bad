#!/usr/bin/python3
"""Start-up of the player against a minimal Qt Widgets program, in one run.

For each program: the time from process start to the window's first paint,
and the resident memory after a second of idling, both under a private Xvfb.
Runs alternate between the two programs so both see the same machine.

    /usr/bin/python3 bench/startup_vs_minimal_qt.py [BUILD_DIR] [--runs N]
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def one_run(session, program, folder):
    started = time.monotonic()
    child = session.run([program], cwd=folder)
    child.wait(30)
    painted = rss_kb = None
    for line in child.output().splitlines():
        word, _, value = line.partition(" ")
        if word == "painted":
            painted = float(value)
        elif word == "rss_kb":
            rss_kb = int(value)
    if painted is None or rss_kb is None:
        raise RuntimeError(f"{program} reported nothing:\n{child.log_tail()}")
    return (painted - started) * 1000.0, rss_kb / 1024.0


def measure(build_dir, runs=30):
    """Medians over runs: {"player"/"minimal": (first paint ms, idle MB)}."""
    bench_dir = os.path.join(os.path.abspath(build_dir), "bench")
    programs = {"player": os.path.join(bench_dir, "startup_probe_player"),
                "minimal": os.path.join(bench_dir, "startup_probe_minimal")}
    results = {name: ([], []) for name in programs}
    with tempfile.TemporaryDirectory() as folder, harness.Session("bench-startup") as session:
        for _ in range(runs):
            for name, program in programs.items():
                paint_ms, rss_mb = one_run(session, program, folder)
                results[name][0].append(paint_ms)
                results[name][1].append(rss_mb)
    return {name: tuple(statistics.median(values) for values in lists)
            for name, lists in results.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    figures = measure(args.build_dir, args.runs)
    player_paint, player_rss = figures["player"]
    floor_paint, floor_rss = figures["minimal"]
    print(f"{'figure':<34}{'player':>10}{'minimal':>10}{'ratio/diff':>12}{'goal':>10}")
    print(f"{'start to first paint (ms, median)':<34}{player_paint:>10.1f}{floor_paint:>10.1f}"
          f"{player_paint / floor_paint:>11.2f}x{'<= 1.25x':>10}")
    print(f"{'idle resident memory (MB, median)':<34}{player_rss:>10.1f}{floor_rss:>10.1f}"
          f"{player_rss - floor_rss:>10.1f}MB{'<= 20MB':>10}")


if __name__ == "__main__":
    main()

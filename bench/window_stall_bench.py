#!/usr/bin/python3
"""How long the player's window is frozen around each user action: the
longest time it takes to answer the window manager's _NET_WM_PING (sent
every few ms) from the action until it has caught up, which is how a desktop
decides that a program is "not responding". Measured from outside, on the
real player under a private X server and sound server.

    bench/window_stall_bench.py [--build DIR | --player PATH] [--cases a,b] [--rounds N]
                                [--slow-rounds N] [--delay-ms 3000] [--slow-calls open|all]
                                [--round-limit 20] [--quick] [--json [FILE]]

Each case runs several rounds; the table gives the median of the rounds'
longest stalls and the worst round, and where the action has an outcome seen
from outside (a sound heard, the list showing a folder) how long after the
action it came. Slow files and folders are made so with strace, which delays
every file-system call on that path by --delay-ms (see slow_path.py).
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import media_files  # noqa: E402
import x_window  # noqa: E402
from harness import RATE, Session, sound_analysis, wait_until  # noqa: E402
from player_window import BUTTON_CENTRES, FOLDER_BOX, LIST_TOP, ROW_HEIGHT, hold_clipboard  # noqa: E402
from slow_path import SlowPath  # noqa: E402
from window_picture import WindowPicture  # noqa: E402
from window_ping import PingProbe  # noqa: E402

GOAL_MS = 50.0
PING_INTERVAL_MS = 5.0
# How long after an action (or its outcome) the window must keep answering
# before the round ends: a stall that follows the outcome is caught too.
TAIL_S = 0.5
# A round gives up waiting at this bound (--round-limit); a stall still going
# counts until then.
ROUND_LIMIT_S = 20.0
# Which calls on a slow path are delayed (strace's classes): every open, stat
# and listing, or every call on it, reads by fd too.
SLOW_CALLS = {"open": "%file,getdents64", "all": "%file,%desc,getdents64"}
BIG_FOLDER = "/tmp/player-stallbench-100000-files"
BIG_FOLDER_FILES = 100000
LIST_RECT = (2, LIST_TOP + 2, 204, 160)

# The start folder, in list order: (name, tone). Long tones: a file never
# ends within a round.
START_FILES = [("a_440.wav", 440), ("b_550.wav", 550), ("c_660.wav", 660)]
SLOW_ROW = 2
OTHER_ROW = 1
FOLDER_FILES = [("d_770.wav", 770), ("e_880.wav", 880)]

CASES = [
    # name, kind (fast: --rounds, slow: --slow-rounds), description
    ("idle", "fast", "idle window, 1 s"),
    ("play", "fast", "Play (stopped, a WAV selected)"),
    ("pause", "fast", "Pause while a WAV plays"),
    ("resume", "fast", "Play while paused"),
    ("stop", "fast", "Stop while a WAV plays"),
    ("pause-server-stopped", "fast", "Pause, sound server stopped 1.5 s"),
    ("big-folder", "fast", "typed folder of 100,000 files, Tab"),
    ("big-folder-storm", "fast", "that folder shown, 1,000 renames a second, 3 s"),
    ("slow-file-click", "slow", "click on a row whose file is slow"),
    ("slow-file-then-other", "slow", "the same, another row 1 s later"),
    ("slow-folder", "slow", "typed folder that is slow, Tab"),
    ("slow-folder-then-other", "slow", "the same, another folder 1 s later"),
    ("slow-typed-file", "slow", "typed path to a slow file, Tab"),
]
CASE_NAMES = [name for name, _, _ in CASES]


def make_big_folder():
    """100,000 files named as the list benchmarks name theirs, made once."""
    done = os.path.join(BIG_FOLDER, ".complete")
    if os.path.exists(done):
        return BIG_FOLDER
    os.makedirs(BIG_FOLDER, exist_ok=True)
    extensions = [".wav", ".WAV", ".mid", ".avi", ".Mid", ".txt", ".jpg", ".mp3"]
    for i in range(BIG_FOLDER_FILES):
        name = f"{'track' if i % 3 else 'Track'}_{(i * 7919) % BIG_FOLDER_FILES:06d}{extensions[i % 8]}"
        open(os.path.join(BIG_FOLDER, name), "ab").close()
    open(done, "ab").close()
    return BIG_FOLDER


def write_folder(folder, files, seconds):
    os.makedirs(folder, exist_ok=True)
    for name, frequency in files:
        media_files.write_tone_wav(os.path.join(folder, name), [(frequency, seconds)])
    return folder


class Stall:
    """One round's figures: the longest wait for an answer, and when the
    action's outcome was seen (time.monotonic()), if it has one."""

    def __init__(self, stall_s, start, outcome_at=None, cut=False):
        self.stall_ms = stall_s * 1000
        self.cut = cut  # the round's time limit came in a stall, which went on
        self.outcome_at = outcome_at
        self.outcome_ms = None if outcome_at is None else (outcome_at - start) * 1000
        self.note = ""

    def outcome_from(self, moment):
        """The outcome counted from a later action of the round."""
        if self.outcome_at is not None:
            self.outcome_ms = (self.outcome_at - moment) * 1000


class Bench:
    """One session (display, sound server, recording) and the player in it."""

    def __init__(self, session, player_path, media, delay_s, slow_calls, limit_s):
        self.session = session
        self.slow_calls = slow_calls
        self.limit_s = limit_s
        self.env = session.env()
        self.player_path = player_path
        self.media = media
        self.delay_s = delay_s
        self.start = os.path.join(media, "start")
        self.recording = session.record()
        self.program = self.window = self.probe = self.picture = None
        self.pictures = {}

    # The player.
    def start_player(self):
        self.stop_player()
        self.program = self.session.run([self.player_path], cwd=self.start, name="player")
        self.window = self.session.window("Player", timeout_s=10)
        self.probe = PingProbe(self.session, self.window, PING_INTERVAL_MS)
        self.picture = WindowPicture(self.env, self.window, *LIST_RECT)
        # Shown and idle: the first paints are done.
        self.settle(time.monotonic(), deadline=time.monotonic() + 10)

    def stop_player(self):
        if self.probe:
            self.probe.stop()
        if self.picture:
            self.picture.close()
        if self.program:
            self.program.stop()
        self.program = self.window = self.probe = self.picture = None

    def ensure_player(self):
        if not (self.program and self.program.alive() and self.probe.alive()):
            self.start_player()

    # Actions, as a person does them.
    def click_button(self, name):
        x_window.click(self.env, self.window, *BUTTON_CENTRES[name])

    def click_row(self, row):
        x_window.click(self.env, self.window, 60, LIST_TOP + 2 + ROW_HEIGHT * row + ROW_HEIGHT // 2)

    def hold_on_clipboard(self, text):
        """Puts text on the clipboard (typing a path key by key takes
        seconds; the benchmark pastes it)."""
        hold_clipboard(self.session, self.env, text)

    def paste_in_folder_box(self):
        """The folder box's text replaced by the clipboard's; the box keeps the focus."""
        x_window.click(self.env, self.window, *FOLDER_BOX)
        self._keys("ctrl+a", "ctrl+v")

    def leave_folder_box(self):
        self._keys("Tab")

    def _keys(self, *names):
        subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "20", *names],
                       env=self.env, check=True, timeout=10, capture_output=True)

    def type_folder(self, text, left=None):
        """Pastes text into the folder box and leaves it with Tab; left, a
        dict, gets the moment of the Tab."""
        self.hold_on_clipboard(text)
        self.paste_in_folder_box()
        if left is not None:
            left["at"] = time.monotonic()
        self.leave_folder_box()

    # What is seen and heard from outside.
    def sound_after(self, moment, timeout_s):
        """When (time.monotonic()) sound is first heard after moment, or None."""
        try:
            onset = self.recording.wait_for_sound(timeout_s, after_s=self.recording.seconds_at(moment))
        except AssertionError:
            return None
        return self.recording.start_monotonic + onset

    def tone_at(self, moment):
        """The tone heard from a moment on (its first 200 ms)."""
        start = self.recording.seconds_at(moment)
        wait_until(lambda: self.recording.duration_s() > start + 0.25, 10, "the tone's start")
        return sound_analysis.dominant_frequency(self.recording.mono(start + 0.02, start + 0.22), RATE)

    def silence_after(self, moment, timeout_s):
        try:
            since = self.recording.wait_for_silence(timeout_s, silence_s=0.2,
                                                    after_s=self.recording.seconds_at(moment))
        except AssertionError:
            return None
        return self.recording.start_monotonic + since

    def settle(self, since, slow=None, deadline=None):
        """Waits until the window has answered every ping for TAIL_S after
        since and no delayed call of slow is pending; returns that moment and
        whether the window was still frozen when the deadline came first."""
        deadline = deadline or since + self.limit_s
        while True:
            if not self.probe.alive():
                # Without the pinger every wait would read as a stall.
                raise RuntimeError("the pinger exited:\n" + self.probe.log_tail())
            now = time.monotonic()
            if now >= deadline:
                return deadline, not self.probe.caught_up(deadline)
            if now >= since + TAIL_S and self.probe.caught_up(now) and \
                    (slow is None or not slow.holding()):
                if self.probe.longest_wait(now - TAIL_S, time.monotonic()) * 1000 < GOAL_MS:
                    return time.monotonic(), False
            time.sleep(0.02)

    def measure(self, action, outcome=None, slow=None):
        """Runs action() and returns a Stall: the longest ping wait from just
        before it until the window has settled after its outcome (outcome(start)
        waits for it and returns its moment, or None)."""
        self.ensure_alive()
        start = time.monotonic()
        action()
        done = time.monotonic()
        seen = outcome(start) if outcome else None
        end, cut = self.settle(max(done, seen or done), slow, deadline=start + self.limit_s)
        stall = Stall(self.probe.longest_wait(start, end), start, seen, cut)
        self.probe.forget_before(end - 1.0)
        if self.close_boxes():
            stall.note = "a box showed"
        return stall

    def close_boxes(self):
        """Closes any box the player showed (it would take the next clicks);
        returns how many there were."""
        boxes = [w for w in x_window.windows_named(self.env, "Player") if w != self.window]
        for box in boxes:
            try:
                x_window.keys(self.env, box, "Return")
                x_window.wait_window_gone(self.env, box, timeout_s=5)
            except (AssertionError, RuntimeError) as error:
                print(f"window_stall_bench: a box stayed open: {error}", file=sys.stderr)
        return len(boxes)

    def ensure_alive(self):
        if not self.program.alive():
            raise RuntimeError("the player exited:\n" + self.program.log_tail())

    def stop_playing(self):
        self.click_button("Stop")
        self.silence_after(time.monotonic(), 10)
        self.settle(time.monotonic())

    def list_picture(self, folder):
        """The list's picture once it shows folder (typed once, unhurried)."""
        if folder not in self.pictures:
            self.type_folder(folder)
            self.settle(time.monotonic())
            self.pictures[folder] = self.picture.steady()
        return self.pictures[folder]

    def back_to_start(self):
        self.type_folder(self.start)
        self.picture.wait_for(self.list_picture(self.start), 10)
        self.settle(time.monotonic())


# The cases: each returns a list of Stall, one per round.

def idle_rounds(bench, rounds):
    bench.ensure_player()
    return [bench.measure(lambda: time.sleep(1.0)) for _ in range(rounds)]


def transport_rounds(bench, rounds, wanted):
    """Play, Pause, Play again and Stop on the first row, in that order each round."""
    bench.start_player()
    bench.click_row(0)
    bench.sound_after(time.monotonic(), 5)
    bench.stop_playing()
    found = {name: [] for name in ("play", "pause", "resume", "stop")}
    heard = lambda start: bench.sound_after(start, 5)
    quiet = lambda start: bench.silence_after(start, 5)
    for _ in range(rounds):
        for name, button, outcome in (("play", "Play", heard), ("pause", "Pause", quiet),
                                      ("resume", "Play", heard), ("stop", "Stop", quiet)):
            found[name].append(bench.measure(lambda: bench.click_button(button), outcome))
    return {name: found[name] for name in wanted}


def pause_server_stopped_rounds(bench, rounds):
    bench.start_player()
    bench.click_row(0)
    bench.sound_after(time.monotonic(), 5)
    server = bench.session.sound.process.pid
    found = []
    for _ in range(rounds):
        def pause_with_server_stopped():
            os.kill(server, signal.SIGSTOP)
            try:
                stopped = time.monotonic()
                bench.click_button("Pause")
                time.sleep(max(0.0, stopped + 1.5 - time.monotonic()))  # the server's silence
            finally:
                os.kill(server, signal.SIGCONT)
        found.append(bench.measure(pause_with_server_stopped))
        bench.stop_playing()
        bench.click_button("Play")
        bench.sound_after(time.monotonic(), 10)
    bench.stop_playing()
    return found


def big_folder_rounds(bench, rounds):
    bench.start_player()
    big = make_big_folder()
    shown = bench.list_picture(big)
    bench.back_to_start()
    found = []
    for _ in range(rounds):
        bench.hold_on_clipboard(big)
        left = {}

        def paste_and_leave():
            bench.paste_in_folder_box()
            left["at"] = time.monotonic()
            bench.leave_folder_box()
        stall = bench.measure(paste_and_leave, lambda start: bench.picture.wait_for(shown, 30))
        stall.outcome_from(left["at"])
        found.append(stall)
        bench.back_to_start()
    return found


STORM_NAMES = 2048
STORM_PER_SECOND = 1000
STORM_SECONDS = 3.0


def big_folder_storm_rounds(bench, rounds):
    """The folder of 100,000 files shown while a thread renames files in and
    out of it (among 2,048 names, each in and out in turn), as a busy
    download folder or a copy does."""
    bench.start_player()
    big = make_big_folder()
    bench.list_picture(big)
    names = [f"storm-{i}.wav" for i in range(STORM_NAMES)]
    for name in names:
        open(os.path.join(big, "." + name), "ab").close()

    def storm():
        start = time.monotonic()
        change = 0
        while time.monotonic() - start < STORM_SECONDS:
            name = names[change % STORM_NAMES]
            inward = (change // STORM_NAMES) % 2 == 0
            hidden, shown = os.path.join(big, "." + name), os.path.join(big, name)
            try:
                os.rename(hidden, shown) if inward else os.rename(shown, hidden)
            except FileNotFoundError:
                pass
            change += 1
            time.sleep(max(0.0, start + change / STORM_PER_SECOND - time.monotonic()))
    try:
        return [bench.measure(storm) for _ in range(rounds)]
    finally:
        for name in names:
            for path in (os.path.join(big, name), os.path.join(big, "." + name)):
                if os.path.exists(path):
                    os.remove(path)
        bench.back_to_start()


def slow_file_rounds(bench, rounds, then_other):
    slow_file = os.path.join(bench.start, START_FILES[SLOW_ROW][0])
    other_hz = START_FILES[OTHER_ROW][1]
    found = []
    for _ in range(rounds):
        bench.start_player()  # nothing selected: a click on a row always opens it
        clicked = {}

        def clicks():
            bench.click_row(SLOW_ROW)
            if then_other:
                time.sleep(1.0)  # the user waits a second, then clicks another row
                clicked["other"] = time.monotonic()
                bench.click_row(OTHER_ROW)

        def heard(start):
            return bench.sound_after(clicked.get("other", start), bench.limit_s)
        with SlowPath(bench.session, bench.program.pid, slow_file, bench.delay_s, bench.slow_calls) as slow:
            stall = bench.measure(clicks, heard, slow)
        if then_other:
            # Counted from the second click; and which row sounded first.
            stall.outcome_from(clicked["other"])
            if stall.outcome_at is not None:
                hz = bench.tone_at(stall.outcome_at)
                heard = "other row first" if abs(hz - other_hz) < other_hz * 0.03 else \
                    f"{hz:.0f} Hz first"
                stall.note = ", ".join(filter(None, [stall.note, heard]))
        found.append(stall)
    bench.stop_player()
    return found


def slow_folder_rounds(bench, rounds, then_other):
    bench.start_player()
    slow_folder = os.path.join(bench.media, "slow folder")
    other = os.path.join(bench.media, "other folder")
    wanted = bench.list_picture(other if then_other else slow_folder)
    bench.back_to_start()
    found = []
    for _ in range(rounds):
        left = {}

        def type_folders():
            bench.paste_in_folder_box()
            left["at"] = time.monotonic()
            bench.leave_folder_box()
            if then_other:
                time.sleep(1.0)  # the user waits a second, then types another folder
                bench.type_folder(other, left)

        bench.hold_on_clipboard(slow_folder)
        with SlowPath(bench.session, bench.program.pid, slow_folder, bench.delay_s, bench.slow_calls) as slow:
            stall = bench.measure(type_folders,
                                  lambda start: bench.picture.wait_for(wanted, bench.limit_s), slow)
        stall.outcome_from(left["at"])
        found.append(stall)
        bench.back_to_start()
    bench.stop_player()
    return found


def slow_typed_file_rounds(bench, rounds):
    slow_file = os.path.join(bench.start, START_FILES[SLOW_ROW][0])
    found = []
    for _ in range(rounds):
        bench.start_player()
        bench.hold_on_clipboard(slow_file)
        bench.paste_in_folder_box()
        with SlowPath(bench.session, bench.program.pid, slow_file, bench.delay_s, bench.slow_calls) as slow:
            found.append(bench.measure(bench.leave_folder_box,
                                       lambda start: bench.sound_after(start, bench.limit_s), slow))
    bench.stop_player()
    return found


OUTCOMES = {"play": "heard", "pause": "silent", "resume": "heard", "stop": "silent",
            "big-folder": "listed", "slow-file-click": "heard", "slow-file-then-other": "heard",
            "slow-folder": "listed", "slow-folder-then-other": "listed",
            "slow-typed-file": "heard"}


def run_cases(bench, wanted, rounds, slow_rounds):
    """{case: [Stall per round]} for the wanted cases, in the table's order."""
    results = {}
    kinds = {name: kind for name, kind, _ in CASES}
    count = lambda name: rounds if kinds[name] == "fast" else slow_rounds

    def want(*names):
        return [name for name in names if name in wanted]
    if want("idle"):
        results["idle"] = idle_rounds(bench, count("idle"))
    transport = want("play", "pause", "resume", "stop")
    if transport:
        results.update(transport_rounds(bench, rounds, transport))
    if want("pause-server-stopped"):
        results["pause-server-stopped"] = pause_server_stopped_rounds(bench, rounds)
    if want("big-folder"):
        results["big-folder"] = big_folder_rounds(bench, rounds)
    if want("big-folder-storm"):
        results["big-folder-storm"] = big_folder_storm_rounds(bench, rounds)
    for name, then_other in (("slow-file-click", False), ("slow-file-then-other", True)):
        if want(name):
            results[name] = slow_file_rounds(bench, slow_rounds, then_other)
    for name, then_other in (("slow-folder", False), ("slow-folder-then-other", True)):
        if want(name):
            results[name] = slow_folder_rounds(bench, slow_rounds, then_other)
    if want("slow-typed-file"):
        results["slow-typed-file"] = slow_typed_file_rounds(bench, slow_rounds)
    return {name: results[name] for name in CASE_NAMES if name in results}


def measure(player_path, wanted=CASE_NAMES, rounds=5, slow_rounds=2, delay_s=3.0,
            slow_calls="open", limit_s=ROUND_LIMIT_S):
    """Runs the wanted cases; returns {case: [Stall per round]}."""
    with tempfile.TemporaryDirectory(prefix="player-bench-stall-") as media, \
            Session("bench_window_stall") as session:
        write_folder(os.path.join(media, "start"), START_FILES, seconds=30)
        write_folder(os.path.join(media, "slow folder"), FOLDER_FILES, seconds=2)
        write_folder(os.path.join(media, "other folder"), FOLDER_FILES[::-1][:1], seconds=2)
        bench = Bench(session, player_path, media, delay_s, SLOW_CALLS[slow_calls], limit_s)
        try:
            return run_cases(bench, wanted, rounds, slow_rounds)
        finally:
            bench.stop_player()


def summary(results):
    """{case: figures} of the rounds: median and worst stall, outcome median."""
    table = {}
    for name, stalls in results.items():
        outcomes = [s.outcome_ms for s in stalls if s.outcome_ms is not None]
        table[name] = {
            "median_ms": statistics.median(s.stall_ms for s in stalls),
            "worst_ms": max(s.stall_ms for s in stalls),
            "rounds": len(stalls),
            "rounds_cut": sum(1 for s in stalls if s.cut),
            "stalls_ms": [round(s.stall_ms, 1) for s in stalls],
            "outcomes_ms": [None if s.outcome_ms is None else round(s.outcome_ms, 1) for s in stalls],
            "outcome": OUTCOMES.get(name),
            "outcome_median_ms": statistics.median(outcomes) if outcomes else None,
            "outcome_missing": len(stalls) - len(outcomes),
            "notes": sorted({s.note for s in stalls if s.note}),
        }
    return table


def print_table(table, out=sys.stdout):
    descriptions = {name: text for name, _, text in CASES}
    header = ("case", "median ms", "worst ms", "rounds", "outcome after (median)")
    lines = []
    for name, row in table.items():
        outcome = ""
        if row["outcome"]:
            after = row["outcome_median_ms"]
            outcome = f"{row['outcome']} {after:.0f} ms" if after is not None else f"not {row['outcome']}"
            if row["outcome_missing"] and after is not None:
                outcome += f" ({row['outcome_missing']} rounds not)"
            if row["notes"]:
                outcome += "; " + ", ".join(row["notes"])
        # A round ended by the time limit: its stall went on past the figure.
        at_least = ">=" if row["rounds_cut"] else ""
        lines.append((f"{name}: {descriptions[name]}", f"{row['median_ms']:.1f}",
                      f"{at_least}{row['worst_ms']:.1f}", str(row["rounds"]), outcome))
    widths = [max(len(line[i]) for line in lines + [header]) for i in range(len(header))]
    for line in [header] + lines:
        cells = [line[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(line[1:4], widths[1:4])]
        print("  ".join(cells + [line[4]]).rstrip(), file=out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR",
                                                          os.path.join(HERE, "..", "build")))
    parser.add_argument("--player", help="the player program (default: BUILD/player)")
    parser.add_argument("--cases", default=",".join(CASE_NAMES),
                        help="comma-separated, of: " + ", ".join(CASE_NAMES))
    parser.add_argument("--rounds", type=int, default=5, help="rounds of each quick case")
    parser.add_argument("--slow-rounds", type=int, default=2,
                        help="rounds of each case with a slow file or folder")
    parser.add_argument("--delay-ms", type=float, default=3000,
                        help="delay of each file-system call on a slow path")
    parser.add_argument("--slow-calls", choices=sorted(SLOW_CALLS), default="open",
                        help="open: every open, stat and listing call on a slow path is "
                        "delayed; all: reads and every other call by fd too")
    parser.add_argument("--round-limit", type=float, default=ROUND_LIMIT_S,
                        help="seconds after which a round ends, stalled or not")
    parser.add_argument("--quick", action="store_true", help="3 and 1 rounds")
    parser.add_argument("--json", nargs="?", const="-", metavar="FILE",
                        help="the figures as JSON, printed instead of the table, or into FILE")
    args = parser.parse_args()
    wanted = [name.strip() for name in args.cases.split(",") if name.strip()]
    unknown = [name for name in wanted if name not in CASE_NAMES]
    if unknown:
        parser.error(f"unknown cases {unknown}; known: {', '.join(CASE_NAMES)}")
    rounds, slow_rounds = (3, 1) if args.quick else (args.rounds, args.slow_rounds)
    player = os.path.abspath(args.player or os.path.join(args.build, "player"))
    results = measure(player, wanted, rounds, slow_rounds, args.delay_ms / 1000, args.slow_calls,
                      args.round_limit)
    table = summary(results)
    figures = {"player": player, "goal_ms": GOAL_MS, "delay_ms": args.delay_ms,
               "slow_calls": SLOW_CALLS[args.slow_calls], "round_limit_s": args.round_limit,
               "cases": table}
    if args.json and args.json != "-":
        with open(args.json, "w") as out:
            json.dump(figures, out, indent=2)
    if args.json == "-":
        json.dump(figures, sys.stdout, indent=2)
        print()
    else:
        print(f"window stalls of {player} (longest wait for a _NET_WM_PING answer; goal "
              f"<= {GOAL_MS:.0f} ms)")
        print_table(table)

if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""MIDI on each General MIDI soundfont: how soon a click on a MIDI row is
heard, and the player's resident memory and threads over an unattended run
of MIDI files, against gst-play-1.0 playing one MIDI file and one WAV with
the same font, in the same run. Each font is made the system's for the
programs alone (a data folder of the session's own, first in XDG_DATA_DIRS,
whose default-GM.sf3 is the font).

    bench/soundfont_bench.py [--build DIR] [--files 20] [--clicks 5] [--fonts A,B]

Reported per font: the first click once the window shows (the font still
loading, at a cold start), the median of later clicks, RSS above the start
after the run (the start: the window shown and the font loaded) and at its
peak, RSS after the run above the moment the window showed (the font's load
included), the most threads; gst-play-1.0's RSS and threads playing MIDI, and its
cost of one synthesiser (MIDI minus WAV).
"""

import argparse
import os
import re
import statistics
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import media_files  # noqa: E402
from harness import SOUNDFONTS, Session, wait_until  # noqa: E402
from player_window import PlayerWindow  # noqa: E402

FONTS = ["TimGM6mb", "FluidR3_GM", "MuseScore_General_Lite"]
LOG_RULES = {"QT_LOGGING_RULES": "player.media.soundfont.info=true"}


def status_of(pid):
    """(RSS in MB, threads) of a live process, or None."""
    try:
        with open(f"/proc/{pid}/status") as status:
            text = status.read()
    except OSError:
        return None
    rss = re.search(r"VmRSS:\s+(\d+)", text)
    threads = re.search(r"Threads:\s+(\d+)", text)
    # An exited process that is not yet reaped has neither.
    if not rss or not threads:
        return None
    return int(rss.group(1)) / 1024, int(threads.group(1))


class Sampler:
    """RSS and threads of a process every 20 ms, on a thread of its own."""

    def __init__(self, pid):
        self.pid = pid
        self.samples = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            now = status_of(self.pid)
            if now:
                self.samples.append((time.monotonic(), *now))
            time.sleep(0.02)

    def latest(self):
        return self.samples[-1] if self.samples else None

    def stop(self):
        self._stop.set()
        self._thread.join()


def write_files(folder, count):
    """count short MIDI files, each of its own instrument and notes."""
    for index in range(count):
        notes = [(0.1 * step, 0.25, 0, 55 + (index * 7 + step * 4) % 24, 100) for step in range(4)]
        notes += [(0.0, 0.4, 9, 36 + index % 10, 100)]
        media_files.write_midi_events(os.path.join(folder, f"{index:03d}.mid"), notes,
                                      {0: (index * 5) % 120})


def loaded(program):
    with open(program.log_path, errors="replace") as log:
        return "MIDI plays with" in log.read()


def click_to_sound(session, player, row):
    recording = session.record()
    clicked = recording.seconds_at(time.monotonic())
    player.click_row(row)
    onset = recording.wait_for_sound(10, after_s=clicked, threshold_dbfs=-60.0)
    # Else the run goes on to the next row.
    player.click_button("Stop")
    recording.wait_for_silence(10, 0.3, after_s=onset, threshold_dbfs=-60.0)
    recording.stop()
    return 1000 * (onset - clicked)


def player_figures(build, font, files, clicks):
    with tempfile.TemporaryDirectory(prefix="player-bench-fonts-") as folder, \
            Session(f"bench_font_{font}", soundfont=font) as session:
        write_files(folder, files)
        program = session.run([os.path.join(build, "player")], cwd=folder, name="player", env=LOG_RULES)
        player = PlayerWindow.attach(session, program)
        shown_rss = status_of(program.pid)[0]
        # At once, as a user who clicks as soon as the window shows.
        first = click_to_sound(session, player, 0)
        wait_until(lambda: loaded(program), 10, "the font to load")
        later = [click_to_sound(session, player, 1 + i % (files - 1)) for i in range(clicks)]
        sampler = Sampler(program.pid)
        time.sleep(0.2)
        start_rss = sampler.latest()[1]
        recording = session.record()
        player.click_row(0)
        onset = recording.wait_for_sound(10, threshold_dbfs=-60.0)
        # The run ends after the last row: silence for good.
        recording.wait_for_silence(files * 3.0, 2.0, after_s=onset, threshold_dbfs=-60.0)
        recording.stop()
        time.sleep(0.3)
        sampler.stop()
        during = [sample for sample in sampler.samples]
        return {
            "first_click_ms": first,
            "click_ms": statistics.median(later),
            "rss_after_mb": during[-1][1] - start_rss,
            "rss_over_shown_mb": during[-1][1] - shown_rss,
            "rss_peak_mb": max(rss for _, rss, _ in during) - start_rss,
            "threads_most": max(threads for _, _, threads in during),
            "start_rss_mb": start_rss,
        }


def gst_play_figures(font):
    """Peak RSS and threads of gst-play-1.0 on one MIDI file and on a WAV."""
    with tempfile.TemporaryDirectory(prefix="player-bench-fonts-") as folder, \
            Session(f"bench_font_gst_{font}", display=False, soundfont=font) as session:
        media_files.write_midi(os.path.join(folder, "tune.mid"), [(60 + i, 0.3, 100) for i in range(6)])
        media_files.write_tone_wav(os.path.join(folder, "tone.wav"), [(440, 2.0)])
        peaks = {}
        for name in ("tune.mid", "tone.wav"):
            program = session.run(["gst-play-1.0", "--no-interactive", "--audiosink=pulsesink", name],
                                  cwd=folder)
            sampler = Sampler(program.pid)
            program.wait(timeout_s=30)
            sampler.stop()
            peaks[name] = (max(rss for _, rss, _ in sampler.samples),
                           max(threads for _, _, threads in sampler.samples))
        return {"midi_rss_mb": peaks["tune.mid"][0], "wav_rss_mb": peaks["tone.wav"][0],
                "synth_cost_mb": peaks["tune.mid"][0] - peaks["tone.wav"][0],
                "midi_threads": peaks["tune.mid"][1]}


def measure(build, fonts=FONTS, files=20, clicks=5):
    results = {}
    for font in fonts:
        results[font] = {"player": player_figures(build, font, files, clicks), "gst_play": gst_play_figures(font)}
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--files", type=int, default=20)
    parser.add_argument("--clicks", type=int, default=5)
    parser.add_argument("--fonts", default=",".join(FONTS))
    args = parser.parse_args()
    fonts = args.fonts.split(",")
    for font in fonts:
        if font not in SOUNDFONTS:
            parser.error(f"unknown font {font}")
    results = measure(os.path.abspath(args.build), fonts, args.files, args.clicks)
    print(f"| soundfont | first click, cold start | click to sound | RSS after {args.files} files, "
          f"above the start (peak) | the same, above the window shown | threads, most | gst-play-1.0: one "
          f"synthesiser (MIDI RSS - WAV RSS) | RSS goal: synthesiser + 40 MB | gst-play-1.0 threads |")
    print("|---|---|---|---|---|---|---|---|---|")
    for font, result in results.items():
        player, gst = result["player"], result["gst_play"]
        print(f"| {font} | {player['first_click_ms']:.0f} ms | {player['click_ms']:.0f} ms | "
              f"+{player['rss_after_mb']:.0f} MB (+{player['rss_peak_mb']:.0f} MB) | "
              f"+{player['rss_over_shown_mb']:.0f} MB | {player['threads_most']} | "
              f"+{gst['synth_cost_mb']:.0f} MB ({gst['midi_rss_mb']:.0f} - {gst['wav_rss_mb']:.0f}) | "
              f"<= +{gst['synth_cost_mb'] + 40:.0f} MB | {gst['midi_threads']} |")


if __name__ == "__main__":
    main()

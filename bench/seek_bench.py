#!/usr/bin/python3
"""A seek's delay to sound in the player: the time from MPRIS's SetPosition
(sent straight over the private session bus) to the target's own sound in
the private sound server's recording, for a WAV of one tone a second and a
MIDI file of one held note a second. The onset is where the target's tone
(or note) first reaches half its level after the seek.

    bench/seek_bench.py [--build DIR] [--seeks 12]
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import dbus  # noqa: E402
import media_files  # noqa: E402
import numpy as np  # noqa: E402
import sound_analysis  # noqa: E402
from desktop_bus import MPRIS_NAME, PLAYER_INTERFACE, Client, wait_for_name  # noqa: E402
from harness import RATE, Session, wait_until  # noqa: E402
from player_window import PlayerWindow, wait_seconds  # noqa: E402

SECONDS = 20
# Far apart from one second to the next of the seeks below, so the tone
# before a seek never reads as the one after it.
WAV_TONES = [300 + 150 * i for i in range(SECONDS)]
MIDI_KEYS = [48 + 2 * i for i in range(SECONDS)]
# Each seek goes far from where the file is, into the first fifth of a second.
TARGETS_S = [12.2, 3.2, 16.2, 6.2, 18.2, 1.2, 14.2, 8.2, 17.2, 4.2, 11.2, 2.2]
US = 1_000_000


def onset_after(recording, asked_s, frequency_hz, search_s=1.0):
    """Where the tone first reaches half the level it has within search_s
    after asked_s; None when it never sounds."""
    mono = recording.mono(asked_s, asked_s + search_s)
    level = sound_analysis.tone_envelope(mono, RATE, frequency_hz, window_s=0.01)
    peak = float(np.max(level)) if len(level) else 0.0
    if peak < 0.01:
        return None
    return asked_s + float(np.flatnonzero(level >= 0.5 * peak)[0]) / RATE


def measure(build, seeks=12):
    """{kind: [delay to sound of each seek, ms]}."""
    os.environ["PLAYER_BUILD_DIR"] = os.path.abspath(build)
    delays = {}
    with tempfile.TemporaryDirectory(prefix="player-bench-seek-") as folder, \
            Session("bench_seek", bus=True) as session:
        media_files.write_tone_wav(os.path.join(folder, "a.wav"), [(f, 1.0) for f in WAV_TONES])
        media_files.write_midi(os.path.join(folder, "b.mid"), [(key, 1.0, 100) for key in MIDI_KEYS])
        player = PlayerWindow(session, folder)
        wait_for_name(session, MPRIS_NAME)
        client = Client(session)
        try:
            for row, kind, frequency_of in ((0, "WAV", lambda s: WAV_TONES[int(s)]),
                                            (1, "MIDI", lambda s: media_files.midi_note_frequency(
                                                MIDI_KEYS[int(s)]))):
                recording = session.record()
                clicked = recording.seconds_at(time.monotonic())
                player.click_row(row)
                recording.wait_for_sound(3.0, after_s=clicked, threshold_dbfs=-60.0)
                metadata = wait_until(lambda: client.properties(PLAYER_INTERFACE)["Metadata"].get(
                    "mpris:length") and client.properties(PLAYER_INTERFACE)["Metadata"], 3.0, "the length")
                track = dbus.ObjectPath(metadata["mpris:trackid"])
                found = []
                for target in (TARGETS_S * ((seeks + len(TARGETS_S) - 1) // len(TARGETS_S)))[:seeks]:
                    asked = recording.seconds_at(time.monotonic())
                    client.call(PLAYER_INTERFACE, "SetPosition", track, dbus.Int64(int(target * US)))
                    # The user listens a moment before the next move.
                    wait_seconds(0.6)
                    onset = onset_after(recording, asked, frequency_of(target))
                    if onset is None:
                        raise RuntimeError(f"{kind}: no sound of {target} s after the seek")
                    found.append(1000 * (onset - asked))
                recording.stop()
                delays[kind] = found
        finally:
            client.close()
            player.program.stop()
    return delays


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("PLAYER_BUILD_DIR", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build")))
    parser.add_argument("--seeks", type=int, default=12)
    args = parser.parse_args()
    for kind, found in measure(args.build, args.seeks).items():
        print(f"{kind}: delay to sound " + ", ".join(f"{value:.0f}" for value in found) + " ms")
        print(f"{kind}: median {statistics.median(found):.1f} ms, largest {max(found):.1f} ms")


if __name__ == "__main__":
    main()

"""How the player sounds through the sound server: no click at Pause, resume,
Stop or a change of file; a MIDI pause that loses nothing; MIDI never clipped
and never cut short; and the server's mixer knows the player's streams."""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import sound_analysis  # noqa: E402
from harness import RATE, Session, build_path, wait_until  # noqa: E402
from player_window import PlayerWindow, wait_seconds  # noqa: E402

START_BOUND_S = 1.0
MIDI_START_BOUND_S = 3.0
# A fade lasts about 10 ms; its envelope must take 5 to 15 ms between 95 %
# and 5 % of the tone's level, and never jump (a cut moves it by 80 % or
# more within a millisecond, a 10 ms ramp by about 20 %).
FADE_RANGE_S = (0.005, 0.015)
LARGEST_STEP = 0.4
LOW_TONE_HZ = 100


def sink_inputs(session):
    """The properties of each stream the server plays, from pactl."""
    listing = subprocess.run(["pactl", "list", "sink-inputs"], env=session.sound._env_with_client(),
                             capture_output=True, text=True, timeout=10, check=True).stdout
    streams = []
    for block in listing.split("Sink Input #")[1:]:
        properties = dict(re.findall(r'^\s*([\w.]+) = "(.*)"$', block, re.M))
        properties["index"] = block.split("\n", 1)[0].strip()
        for field in ("Volume", "Channel Map", "Sink", "Corked"):
            value = re.search(rf"^\s*{field}: (.*)$", block, re.M)
            properties[field.lower()] = value.group(1).strip() if value else ""
        streams.append(properties)
    return streams


class FadeTest(unittest.TestCase):
    def test_pause_resume_stop_and_another_row_fade_over_about_ten_ms(self):
        with tempfile.TemporaryDirectory(prefix="player-e2e-fade-") as folder, \
                Session("sound_fades") as session:
            # Full scale, low: the tone that clicks worst when cut.
            media_files.write_tone_wav(os.path.join(folder, "a_low.wav"), [(LOW_TONE_HZ, 6.0)],
                                       amplitude=0.95)
            media_files.write_tone_wav(os.path.join(folder, "b_other.wav"), [(150, 3.0)],
                                       amplitude=0.95)
            player = PlayerWindow(session, folder)
            recording = session.record()
            now = lambda: recording.seconds_at(time.monotonic())

            clicked = now()
            player.click_row(0)
            onset = recording.wait_for_sound(START_BOUND_S, after_s=clicked)
            wait_seconds(0.5)
            actions = []
            for button, falling in (("Pause", True), ("Play", False), ("Stop", True)):
                at = now()
                player.click_button(button)
                if falling:
                    recording.wait_for_silence(START_BOUND_S, silence_s=0.2, after_s=at)
                else:
                    recording.wait_for_sound(START_BOUND_S, after_s=at)
                actions.append((button, at, falling))
                wait_seconds(0.5)
            # Play after Stop starts the file again; a click on the other row
            # while it plays moves on.
            player.click_button("Play")
            recording.wait_for_sound(START_BOUND_S, after_s=now())
            wait_seconds(0.5)
            at = now()
            player.click_row(1)
            actions.append(("another row", at, True))
            wait_seconds(0.8)
            recording.stop()
            recording.save_wav(os.path.join(session.artifacts, "fades.recorded.wav"))

            mono = recording.mono()
            self.assertGreater(onset, 0)
            for name, at, falling in actions:
                with self.subTest(name):
                    found = sound_analysis.find_transition(mono, RATE, LOW_TONE_HZ, at - 0.01, falling,
                                                           search_s=0.6)
                    self.assertIsNotNone(found, f"{name}: the tone's level never crossed")
                    self.assertGreaterEqual(found.duration_s, FADE_RANGE_S[0], f"{name}: {found}")
                    self.assertLessEqual(found.duration_s, FADE_RANGE_S[1], f"{name}: {found}")
                    self.assertLess(found.largest_step, LARGEST_STEP, f"{name}: {found}")
            # The file plays on after the fades: B's tone follows.
            tones = recording.tone_sequence(recording.segments(start_s=actions[-1][1]))
            self.assertTrue(tones and abs(tones[-1].frequency_hz - 150) < 5, tones)

    def test_pause_and_resume_skip_none_of_the_file(self):
        # 440 Hz for 1.5 s, then 880 Hz: how long 440 Hz is heard, before
        # the pause and after the resume (from the middle of each fade),
        # tells whether any of it was skipped or played twice.
        with tempfile.TemporaryDirectory(prefix="player-e2e-resume-") as folder, \
                Session("sound_resume") as session:
            media_files.write_tone_wav(os.path.join(folder, "a.wav"), [(440, 1.5), (880, 1.0)])
            player = PlayerWindow(session, folder)
            recording = session.record()
            now = lambda: recording.seconds_at(time.monotonic())
            player.click_row(0)
            onset = recording.wait_for_sound(START_BOUND_S, after_s=0)
            wait_seconds(0.6)
            player.click_button("Pause")
            recording.wait_for_silence(START_BOUND_S, silence_s=0.3, after_s=onset)
            resumed_at = now()
            player.click_button("Play")
            recording.wait_for_sound(START_BOUND_S, after_s=resumed_at)
            wait_seconds(1.5)
            recording.stop()
            edges = sound_analysis.half_level_edges(recording.mono(), RATE, 440.0,
                                                    onset + 0.1, onset + 0.4)
            self.assertEqual(len(edges), 4, edges)
            heard_s = (edges[1] - edges[0]) + (edges[3] - edges[2])
            self.assertAlmostEqual(heard_s, 1.5, delta=0.015, msg=f"440 Hz heard for {heard_s:.4f} s")

    def test_a_midi_pause_loses_none_of_the_music(self):
        # A rising run of piano notes, played through once, then with a pause
        # (the synthesiser cannot go back: the notes sounding must go on).
        # Where the paused play fades out and where it resumes are found in
        # the uninterrupted one; the music must go on from where it was heard
        # to stop, give or take the fade.
        with tempfile.TemporaryDirectory(prefix="player-e2e-midi-resume-") as folder, \
                Session("sound_midi_resume") as session:
            media_files.write_midi(os.path.join(folder, "a.mid"),
                                   [(60 + step, 0.25, 100) for step in range(12)])
            player = PlayerWindow(session, folder)

            def play(start, pause_after_s):
                recording = session.record()
                start()
                onset = recording.wait_for_sound(MIDI_START_BOUND_S, after_s=0, threshold_dbfs=-60.0)
                resumed = None
                if pause_after_s is not None:
                    wait_seconds(pause_after_s)
                    player.click_button("Pause")
                    recording.wait_for_silence(START_BOUND_S, silence_s=0.3, after_s=onset,
                                               threshold_dbfs=-70.0)
                    resumed_at = recording.seconds_at(time.monotonic())
                    player.click_button("Play")
                    resumed = recording.wait_for_sound(START_BOUND_S, after_s=resumed_at,
                                                       threshold_dbfs=-60.0)
                recording.wait_for_silence(6.0, silence_s=0.5, after_s=onset, threshold_dbfs=-60.0)
                recording.stop()
                return recording.mono(), onset, resumed

            whole, whole_onset, _ = play(lambda: player.click_row(0), None)
            # Play after the run's end replays the selected entry.
            paused, paused_onset, resumed = play(lambda: player.click_button("Play"), 1.1)
            lost_s = sound_analysis.lost_at_resume(whole, whole_onset, paused, paused_onset, resumed,
                                                   RATE)
            print(f"{lost_s * 1000:.1f} ms lost at the MIDI resume")
            self.assertAlmostEqual(lost_s, 0.0, delta=0.015, msg=f"{lost_s * 1000:.1f} ms lost at the resume")


class CleanSynthTest(unittest.TestCase):
    def test_each_midi_file_starts_from_a_clean_synth(self):
        with tempfile.TemporaryDirectory(prefix="player-e2e-synth-") as folder, \
                Session("sound_clean_synth") as session:
            # A: a square lead, turned down, panned hard left, bent up, with
            # the sustain pedal held, on a long note.
            media_files.write_midi_events(
                os.path.join(folder, "a_changes.mid"), [(0.0, 3.0, 0, 69, 127)], {0: 80},
                controls=[(0.0, (0xB0, 7, 40)), (0.0, (0xB0, 10, 0)), (0.0, (0xB0, 64, 127)),
                          (0.0, (0xE0, 0, 0x60))])
            # B: a rest, then one piano note, nothing set.
            b_notes = [(0.3, 0.6, 0, 60, 100)]
            media_files.write_midi_events(os.path.join(folder, "b_plain.mid"), b_notes)
            player = PlayerWindow(session, folder)
            recording = session.record()
            now = lambda: recording.seconds_at(time.monotonic())

            def play_b(after_s):
                onset = recording.wait_for_sound(MIDI_START_BOUND_S, after_s=after_s + 0.2,
                                                 threshold_dbfs=-40)
                recording.wait_for_silence(5.0, silence_s=0.3, after_s=onset, threshold_dbfs=-60)
                return onset

            at = now()
            player.click_row(1)
            alone = play_b(at)
            at = now()
            player.click_row(0)
            recording.wait_for_sound(MIDI_START_BOUND_S, after_s=at)
            wait_seconds(0.6)
            skipped = now()
            player.click_row(1)
            after_a = play_b(skipped)
            recording.stop()
            recording.save_wav(os.path.join(session.artifacts, "clean_synth.recorded.wav"))

            # A's note is gone soon after the change: B's rest is silent.
            rest = recording.samples(skipped + 0.1, skipped + 0.25)
            self.assertLess(sound_analysis.dbfs(np.max(np.abs(rest))), -60.0,
                            "A still sounds 100 ms after the change")

            def heard(onset):
                samples = recording.samples(onset, onset + 0.5)
                left, right = samples[:, 0], samples[:, 1]
                return (sound_analysis.rms_dbfs(left), sound_analysis.rms_dbfs(right),
                        sound_analysis.dominant_frequency(sound_analysis.to_mono(samples), RATE))
            alone_left, alone_right, alone_hz = heard(alone)
            after_left, after_right, after_hz = heard(after_a)
            account = (f"B alone: L {alone_left:.1f} R {alone_right:.1f} dBFS {alone_hz:.1f} Hz; "
                       f"after A: L {after_left:.1f} R {after_right:.1f} dBFS {after_hz:.1f} Hz")
            self.assertAlmostEqual(after_hz, alone_hz, delta=alone_hz * 0.01, msg=account)
            self.assertAlmostEqual(after_left, alone_left, delta=1.0, msg=account)
            self.assertAlmostEqual(after_right, alone_right, delta=1.0, msg=account)


class MixerTest(unittest.TestCase):
    def test_streams_carry_name_icon_and_role_and_keep_the_servers_volume(self):
        with tempfile.TemporaryDirectory(prefix="player-e2e-mixer-") as folder, \
                Session("sound_mixer") as session:
            media_files.write_tone_wav(os.path.join(folder, "a_tone.wav"), [(440, 4.0)])
            media_files.write_avi(os.path.join(folder, "b_clip.avi"), 4.0, 550)
            player = PlayerWindow(session, folder)
            recording = session.record()
            for row, role, name in ((0, "music", "a_tone.wav"), (1, "video", "b_clip.avi")):
                with self.subTest(role):
                    at = recording.seconds_at(time.monotonic())
                    player.click_row(row)
                    recording.wait_for_sound(2.0, after_s=at + 0.05)
                    # The file before may still be heard for a moment.
                    players = lambda: [s for s in sink_inputs(session)
                                       if s.get("application.name") == "Player"]
                    # One stream of the player's at a time, of the file's role;
                    # the list the wait saw is the one checked.
                    streams = wait_until(
                        lambda: (lambda seen: seen if any(s.get("media.role") == role for s in seen)
                                 and len(seen) == 1 else None)(players()),
                        3.0, f"one stream, of role {role}")
                    self.assertEqual(len(streams), 1, streams)
                    stream = streams[0]
                    self.assertEqual(stream.get("application.icon_name"), "io.github.player.Player")
                    self.assertEqual(stream.get("media.role"), role)
                    # PipeWire lists a new stream before it has set it up: for
                    # a moment unlinked, corked, its channels unplaced (aux0,
                    # aux1...) and its volume 0 %. The volume is read once the
                    # stream plays on the sink with its channels placed.
                    settled = wait_until(
                        lambda: [s for s in players() if s.get("media.name") == name
                                 and s["sink"] not in ("", str(2**32 - 1)) and s["corked"] == "no"
                                 and s["channel map"] and "aux" not in s["channel map"]],
                        3.0, f"the stream named {name}, playing with its channels placed")
                    # The server's own volume, never one the player set.
                    self.assertIn("100%", settled[0]["volume"], settled[0])

    def test_the_stream_is_named_after_each_file_it_plays_joins_included(self):
        # A run of three files joined without a gap, in one stream: the mixer
        # shows the name of the one heard, and a WAV's own title changes
        # nothing.
        with tempfile.TemporaryDirectory(prefix="player-e2e-stream-name-") as folder, \
                Session("sound_stream_name") as session:
            media_files.write_tone_wav(os.path.join(folder, "a_tone.wav"), [(440, 1.5)])
            media_files.write_midi(os.path.join(folder, "b tune é.mid"), [(81, 1.5, 110)])
            titled = os.path.join(folder, "c_titled.wav")
            media_files.write_tone_wav(titled, [(660, 3.0)])
            with open(titled, "r+b") as out:
                info = b"INFO" + b"INAM" + (8).to_bytes(4, "little") + b"A title\0"
                out.seek(0, os.SEEK_END)
                out.write(b"LIST" + len(info).to_bytes(4, "little") + info)
                riff_size = out.tell() - 8
                out.seek(4)
                out.write(riff_size.to_bytes(4, "little"))
            player = PlayerWindow(session, folder)
            player.click_row(0)
            indexes = set()
            for name in ("a_tone.wav", "b tune é.mid", "c_titled.wav"):
                with self.subTest(name):
                    named = lambda: [s for s in sink_inputs(session) if s.get("media.name") == name]
                    wait_until(lambda: named(), 4.0, f"a stream named {name}")
                    indexes.update(s["index"] for s in named())
            self.assertEqual(len(indexes), 1, indexes)

    def test_sound_follows_the_servers_default_output(self):
        with tempfile.TemporaryDirectory(prefix="player-e2e-default-") as folder, \
                Session("sound_default_output") as session:
            media_files.write_tone_wav(os.path.join(folder, "a_tone.wav"), [(440, 5.0)])
            env = session.sound._env_with_client()
            pactl = lambda *args: subprocess.run(["pactl", *args], env=env, capture_output=True,
                                                 text=True, timeout=10, check=True).stdout
            pactl("load-module", "module-null-sink", "sink_name=other")
            pactl("set-default-sink", "e2e")
            # A player started without a sink named for it, as on a desktop.
            program = session.run([build_path("player")], cwd=folder, name="player",
                                  env={"PULSE_SINK": None})
            player = PlayerWindow.attach(session, program)
            player.click_row(0)
            wait_until(lambda: [s for s in sink_inputs(session)
                                if s.get("application.name") == "Player"], 3.0, "the player's stream")
            sink_of = lambda: {line.split("\t")[0]: line.split("\t")[1]
                               for line in pactl("list", "short", "sinks").splitlines()}
            index_of_other = [index for index, name in sink_of().items() if name == "other"][0]
            pactl("set-default-sink", "other")
            wait_until_moved = time.monotonic() + 2.0
            moved = False
            while time.monotonic() < wait_until_moved and not moved:
                moved = any(line.split("\t")[1] == index_of_other
                            for line in pactl("list", "short", "sink-inputs").splitlines())
                time.sleep(0.05)
            self.assertTrue(moved, pactl("list", "short", "sink-inputs"))


if __name__ == "__main__":
    unittest.main(verbosity=2)

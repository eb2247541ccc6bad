"""The player as a screen-reader user meets it: the real program under a
private X server, sound server and session bus, with at-spi2-core's
accessibility bus beside it, read and driven through that bus as Orca or
another assistive program does, and through the keyboard alone. What plays
is read back from the recorded sound."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import x_window  # noqa: E402
from accessibility_bus import AccessibilityBus, walk  # noqa: E402
from desktop_bus import MPRIS_NAME, PLAYER_INTERFACE, Client, wait_for_name  # noqa: E402
from harness import build_path, wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import wait_seconds  # noqa: E402

START_BOUND_S = 1.0
STOP_BOUND_S = 1.5
# An interface call that opens an error box answers at once, not once the
# box is closed.
ANSWER_BOUND_S = 1.0
BUTTONS = ["Pause", "Play", "Stop", "Back", "Next"]


class AccessibleSession:
    """A test's session with the accessibility bus, and the player on it."""

    def __init__(self, test, name, folder):
        self.session = test.open_session(name, bus=True)
        self.bus = AccessibilityBus(self.session)
        program = self.session.run([build_path("player")], cwd=folder,
                                   env=self.bus.player_env(), name="player")
        self.player = test.attach_player(program)
        self.agent = self.bus.agent()

    def path(self, role, name=None):
        return self.agent.find(role, name)

    def press(self, button):
        """The button's own action, as a screen reader's activate does it."""
        answer = self.agent.action(self.path("push button", button), "Press")
        self.assert_answered_at_once(answer, f"Press on {button}")
        return answer

    def select_row(self, row):
        answer = self.agent.call("select_row", path=self.path("list", "Files"), row=row)
        self.assert_answered_at_once(answer, f"selecting row {row}")
        return answer

    @staticmethod
    def assert_answered_at_once(answer, what):
        if answer["seconds"] > ANSWER_BOUND_S:
            raise AssertionError(f"{what} answered after {answer['seconds']:.2f} s")


def tone_folder(test, name, tones):
    folder = test.media_folder(name)
    for file_name, parts in tones.items():
        media_files.write_tone_wav(os.path.join(folder, file_name), parts)
    return folder


class TreeTest(PlayerTest):
    def setUp(self):
        self.folder = tone_folder(self, "a11y-tree", {"a.wav": [(440, 0.5)], "b.wav": [(660, 0.5)]})
        self.a11y = AccessibleSession(self, "accessibility_tree", self.folder)

    def test_roles_names_descriptions_and_the_gauge(self):
        tree = self.a11y.agent.tree()
        window = tree["children"][0]
        self.assertEqual((window["role"], window["name"]), ("frame", "Player"))
        nodes = list(walk(window))
        by_name = {(node["role"], node["name"]): node for node in nodes}

        panel = next(node for node in window["children"]
                     if any(child["name"] == "Pause" for child in node["children"]))
        self.assertEqual(panel["role"], "panel")
        for button in BUTTONS:
            node = by_name[("push button", button)]
            self.assertIn(node, panel["children"])
            # Each button tells its shortcut, and nothing repeats a name.
            self.assertIn("Ctrl+" if button in ("Pause", "Play", "Stop") else "Alt+",
                          node["description"], button)
        for node in nodes:
            if node["name"]:
                self.assertNotEqual(node["description"], node["name"], node["role"])

        # The gauge is read only. Qt 6.4's bridge lists Increase and Decrease
        # for anything with a value; they refuse and change nothing.
        gauge = by_name[("progress bar", "Played")]
        self.assertEqual((gauge["value"]["minimum"], gauge["value"]["maximum"]), (0, 100))
        self.assertIn("read-only", gauge["states"])
        for action in gauge["actions"]:
            answer = self.a11y.agent.action(gauge["path"], action)
            self.assertIs(answer["result"], False, action)
        self.assertEqual(self.a11y.agent.describe(gauge["path"])["value"]["current"], 0)

        folder_box = by_name[("text", "Folder")]
        self.assertIn("EditableText", folder_box["interfaces"])
        self.assertIn(("push button", "Browse for a folder"), by_name)
        combo = next(node for node in nodes if node["role"] == "combo box")
        self.assertEqual(combo["name"], "All sound")
        self.assertEqual(combo["description"], "File type")
        files = by_name[("list", "Files")]
        self.assertEqual([row["name"] for row in files["children"]], ["a.wav", "b.wav"])
        # The filter's closed popup is no focus, whatever its current row.
        for node in walk(combo):
            self.assertNotIn("focused", node["states"], node["name"])
        # The status line: a status bar named by the transport's state, with
        # the notification that tells each change inside it.
        status = next(node for node in nodes if node["role"] == "status bar")
        self.assertEqual(status["name"], "Stopped")
        self.assertEqual([child["role"] for child in status["children"]], ["notification"])
        self.assertIn("showing", status["children"][0]["states"])


class ActionsAndShortcutsTest(PlayerTest):
    def setUp(self):
        # A tone that changes part-way tells a resume from a restart.
        self.folder = tone_folder(self, "a11y-keys", {
            "a_change.wav": [(440, 1.5), (880, 1.5)], "b_660.wav": [(660, 3.0)]})
        self.a11y = AccessibleSession(self, "accessibility_actions", self.folder)
        self.recording = self.a11y.session.record()

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def heard(self):
        return self.recording.describe(self.recording.segments())

    def tone_after(self, hz, start_s, timeout_s=START_BOUND_S + 0.5, lasting_s=0.2):
        """Waits for a tone of hz that starts after start_s and sounds for
        lasting_s; the sound before a change may ring a moment longer."""
        def found():
            segments = self.recording.segments(start_s=start_s)
            for tone in self.recording.tone_sequence(segments):
                if (abs(tone.frequency_hz - hz) < hz * 0.02 and tone.start_s >= start_s
                        and tone.duration_s >= lasting_s):
                    return tone
            return None
        return wait_until(found, timeout_s, f"a tone of {hz} Hz after {start_s:.2f} s")

    def silence_after(self, start_s):
        return self.recording.wait_for_silence(STOP_BOUND_S, silence_s=0.3, after_s=start_s)

    def test_each_action_and_shortcut_does_what_its_click_does(self):
        a11y, player = self.a11y, self.a11y.player
        # A row selected through the list's Table interface plays, as a click does.
        at = self.now()
        a11y.select_row(0)
        onset = self.tone_after(440, at).start_s

        # Pause and Play through their actions: silence, then the file goes on.
        a11y.press("Pause")
        paused = self.silence_after(onset)
        at = self.now()
        a11y.press("Play")
        resumed = self.tone_after(440, at).start_s

        # Ctrl+P pauses and plays again from wherever the focus is: here the
        # folder box, which the shortcut does not leave (nothing is applied).
        x_window.click(player.env, player.window, 40, 34)
        player.keys("ctrl+p")
        paused = self.silence_after(resumed)
        at = self.now()
        player.keys("ctrl+p")
        resumed = self.recording.wait_for_sound(START_BOUND_S, after_s=at)

        # Ctrl+. stops; Play through its action then starts the file again.
        player.keys("ctrl+period")
        self.silence_after(resumed)
        at = self.now()
        a11y.press("Play")
        self.tone_after(440, at)

        # Alt+Right is Next, Alt+Left is Back.
        at = self.now()
        player.keys("alt+Right")
        self.tone_after(660, at)
        at = self.now()
        player.keys("alt+Left")
        replayed = self.tone_after(440, at).start_s

        # In the list (a click that leaves the folder box only moves the
        # focus), Space pauses and plays, and Return plays the row again from
        # its start.
        player.click_row(0)
        wait_seconds(0.3)
        player.keys("space")
        self.silence_after(replayed)
        at = self.now()
        player.keys("space")
        self.recording.wait_for_sound(START_BOUND_S, after_s=at)
        self.tone_after(880, at, timeout_s=2.5)
        at = self.now()
        player.keys("Return")
        self.tone_after(440, at)

        # Next, Back and Stop through their actions.
        at = self.now()
        a11y.press("Next")
        self.tone_after(660, at)
        at = self.now()
        a11y.press("Back")
        onset = self.tone_after(440, at).start_s
        a11y.press("Stop")
        self.silence_after(onset)
        self.assertTrue(player.alive())


    def test_a_path_set_through_the_interface_applies_on_return(self):
        a11y, player = self.a11y, self.a11y.player
        folder_box = a11y.path("text", "Folder")
        answer = a11y.agent.call("set_text", path=folder_box,
                                 text=os.path.join(self.folder, "b_660.wav"))
        self.assertIs(answer["result"], True)
        self.assertEqual(a11y.agent.describe(folder_box)["text"],
                         os.path.join(self.folder, "b_660.wav"))
        # Set, the text applies nothing; Return in the box applies it.
        x_window.focus(player.env, player.window)
        a11y.agent.call("grab_focus", path=folder_box)
        wait_until(lambda: "focused" in a11y.agent.describe(folder_box)["states"], 5,
                   "the folder box's focus")
        wait_seconds(0.3)
        self.assertEqual(self.recording.segments(), [])
        at = self.now()
        player.keys("Return")
        self.tone_after(660, at)


class EventsTest(PlayerTest):
    def setUp(self):
        self.folder = tone_folder(self, "a11y-events", {
            "a.wav": [(440, 0.6)], "b.wav": [(550, 0.6)], "c.wav": [(660, 0.6)],
            "d.wav": [(770, 0.6)]})
        self.a11y = AccessibleSession(self, "accessibility_events", self.folder)

    def focus_events(self, since):
        return [event for event in self.a11y.agent.event_log(since)
                if event["type"] == "focus:"
                or (event["type"] == "object:state-changed:focused" and event["detail1"] == 1)]

    def test_the_run_moves_the_selection_and_the_focus_stays(self):
        a11y, player = self.a11y, self.a11y.player
        player.keys("Down")  # the list has the focus: a.wav plays
        # Selected, then told as the focus (the row the list stood on), all
        # before the folder box takes the focus.
        def selected_then_focused():
            events = a11y.agent.event_log()
            chosen = [e["t"] for e in events if e["type"] == "object:state-changed:selected"
                      and e["detail1"] == 1 and e.get("name") == "a.wav"]
            return chosen and any(e["type"] == "focus:" and e.get("name") == "a.wav"
                                  and e["t"] >= chosen[0] for e in events)
        wait_until(selected_then_focused, 5, "a.wav selected and focused")
        moved_away = time.monotonic()
        player.keys("shift+Tab")  # back from the list to the folder box
        wait_until(lambda: [e for e in self.focus_events(moved_away)
                            if e.get("name") == "Folder"], 5, "the folder box's focus")
        # The run plays b.wav, c.wav and d.mid, moving the selection three times.
        selected = lambda: [e for e in a11y.agent.event_log(moved_away)
                            if e["type"] == "object:state-changed:selected" and e["detail1"] == 1]
        wait_until(lambda: len(selected()) >= 3, 10, "the run's three moves")
        wait_seconds(0.5)
        events = a11y.agent.event_log(moved_away)
        self.assertEqual([e["name"] for e in selected()], ["b.wav", "c.wav", "d.wav"])
        # One selection change per move: the row selected, the row left
        # (Qt 6.4's bridge tells no change on the list itself).
        left = [e["name"] for e in events
                if e["type"] == "object:state-changed:selected" and e["detail1"] == 0]
        self.assertEqual(left, ["a.wav", "b.wav", "c.wav"], events)
        # No focus is claimed but the folder box's own, by event or by state.
        claimed = {e.get("name") for e in self.focus_events(moved_away)}
        self.assertEqual(claimed - {"Folder"}, set(), claimed)
        # The gauge moved through four files and told no change of value.
        gauge_told = [e for e in a11y.agent.event_log() if e.get("role") == "progress bar"
                      and e["type"] in ("object:property-change:accessible-value", "object:value-changed")]
        self.assertEqual(gauge_told, [])
        focused = [node["name"] for node in walk(a11y.agent.tree()) if "focused" in node["states"]]
        self.assertEqual(focused, ["Folder"])

    def test_the_entry_chosen_in_the_filter_is_told(self):
        a11y, player = self.a11y, self.a11y.player
        player.keys("Tab")  # from the list to the filter box
        combo_path = a11y.path("combo box")
        wait_until(lambda: "focused" in a11y.agent.describe(combo_path)["states"], 5,
                   "the filter box's focus")
        since = time.monotonic()
        player.keys("Down")
        changed = wait_until(lambda: [e for e in a11y.agent.event_log(since)
                                      if e["type"] == "object:property-change:accessible-value"
                                      and e.get("role") == "combo box"], 5,
                             "the filter box's change of value")
        self.assertEqual(len(changed), 1)
        self.assertEqual(a11y.agent.describe(combo_path)["name"], "WAV")
        # The list reloads with the WAVs only.
        files = a11y.path("list", "Files")
        wait_until(lambda: a11y.agent.describe(files + [0])["name"] == "a.wav"
                   and len(a11y.agent.tree()["children"]) > 0, 5, "the reload")
        # An assistive program chooses an entry by the box's value.
        media_files.write_midi(os.path.join(self.folder, "e.mid"), [(60, 0.5, 100)])
        answer = a11y.agent.call("set_value", path=combo_path, value=2.0)
        a11y.assert_answered_at_once(answer, "choosing MIDI")
        wait_until(lambda: a11y.agent.describe(combo_path)["name"] == "MIDI", 5, "MIDI shown")
        wait_until(lambda: [row["name"] for row in self.rows()] == ["e.mid"], 5,
                   "the list of MIDI files")
        self.assertNotIn("focused", a11y.agent.describe(files)["states"])
        # Each reload is told once, on the list, by its first row; never once
        # a row (the WAVs' would have come before the MIDI's).
        told = lambda: [(e["type"], e.get("role"), e.get("name"), (e.get("data") or {}).get("name"))
                        for e in a11y.agent.event_log(since)
                        if e["type"].startswith("object:children-changed")]
        wait_until(lambda: len(told()) >= 2, 5, "the two reloads told")
        self.assertEqual(told(), [("object:children-changed:add", "list", "Files", "a.wav"),
                                  ("object:children-changed:add", "list", "Files", "e.mid")])

    def rows(self):
        tree = self.a11y.agent.tree()
        files = next(node for node in walk(tree) if node["role"] == "list"
                     and node["name"] == "Files")
        return files["children"]


class ErrorBoxTest(PlayerTest):
    LONG_NAME = "a_file_name_without_spaces_for_a_screen_reader_to_read_" * 3 + "end.wav"

    def setUp(self):
        self.folder = tone_folder(self, "a11y-box", {"a_good.wav": [(440, 0.4)]})
        with open(os.path.join(self.folder, self.LONG_NAME), "wb") as broken:
            broken.write(os.urandom(4096))
        self.a11y = AccessibleSession(self, "accessibility_error_box", self.folder)

    def test_the_box_reads_as_written_and_no_call_waits_for_it(self):
        a11y, player = self.a11y, self.a11y.player
        # The broken file: its box opens, and the call has its answer at once.
        a11y.select_row(sorted(["a_good.wav", self.LONG_NAME]).index(self.LONG_NAME))
        box = player.error_box()
        alert = a11y.path("alert", "Player")
        labels = [node for node in walk(a11y.agent.tree()) if node["role"] == "label"
                  and node["path"][:len(alert)] == alert]
        texts = [node.get("text") or node["name"] for node in labels]
        message = next(text for text in texts if self.LONG_NAME in text)
        # Read as raised: no invisible break characters, the same as Ctrl+C.
        self.assertNotIn("\u200b", message)
        self.assertEqual(message, player.error_text(box))
        icon = next(node for node in walk(a11y.agent.tree())
                    if node["path"][:len(alert)] == alert and node["role"] in ("icon", "image"))
        self.assertTrue(icon["name"])
        # While it is open, choosing another row answers at once and does not
        # reach the blocked window: nothing plays, one box stays open, and
        # the row that failed stays selected.
        recording = self.a11y.session.record()
        at = recording.duration_s()
        a11y.select_row(sorted(["a_good.wav", self.LONG_NAME]).index("a_good.wav"))
        wait_seconds(0.5)
        self.assertEqual(recording.segments(start_s=at), [])
        self.assertEqual(player.open_boxes(), [box])
        rows = a11y.agent.describe(a11y.path("list", "Files"))
        selected = [node["name"] for node in walk(a11y.agent.tree())
                    if node["role"] == "list item" and "selected" in node["states"]]
        self.assertEqual(selected, [self.LONG_NAME], rows)
        player.close_box(box)
        self.assertTrue(player.alive())


    def test_a_box_from_the_desktop_belongs_to_the_main_window(self):
        # A file opened over MPRIS while no window of the player has the
        # input focus (nothing has given it any here): its box is still the
        # main window's, transient for it.
        player = self.a11y.player
        wait_for_name(self.a11y.session, MPRIS_NAME)
        client = Client(self.a11y.session)
        try:
            broken = os.path.join(self.folder, self.LONG_NAME)
            client.call(PLAYER_INTERFACE, "OpenUri", "file://" + broken)
        finally:
            client.close()
        box = player.error_box()
        owner = x_window.property_of(player.env, box, "WM_TRANSIENT_FOR") or ""
        self.assertIn(hex(player.window), owner)
        player.close_box(box)


if __name__ == "__main__":
    unittest.main(verbosity=2)

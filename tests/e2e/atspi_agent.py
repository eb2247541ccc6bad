"""A client of a session's accessibility bus, as a screen reader is one: it
reads the player's accessible tree, calls its interfaces, and writes every
event the player raises to a log, one JSON line each.

    atspi_agent.py EVENT_LOG

It takes one JSON command a line on stdin and answers each with one JSON
line on stdout. An object is named by its path of child indexes from the
player's application object; "find" gives the path of a role and name.
Run it with AT_SPI_BUS_ADDRESS set to the bus (accessibility_bus.py does).
"""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APPLICATION_NAME = "Player"
# Events a screen reader follows to know where the user is and what changed.
EVENTS = [
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:selected",
    "object:state-changed:checked",
    "object:selection-changed",
    "object:active-descendant-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:property-change:accessible-value",
    "object:value-changed",
    "object:children-changed",
    "object:text-changed",
    "object:announcement",
    "window:activate",
    "window:create",
]


def states_of(accessible):
    state_set = accessible.get_state_set()
    return sorted(Atspi.StateType(value).value_nick for value in range(Atspi.StateType.LAST_DEFINED)
                  if state_set.contains(Atspi.StateType(value)))


def actions_of(accessible):
    count = Atspi.Action.get_n_actions(accessible) if "Action" in accessible.get_interfaces() else 0
    return [Atspi.Action.get_action_name(accessible, i) for i in range(count)]


def describe(accessible):
    """What a screen reader reads of one object."""
    interfaces = list(accessible.get_interfaces())
    found = {"role": accessible.get_role_name(), "name": accessible.get_name(),
             "description": accessible.get_description(), "states": states_of(accessible),
             "interfaces": interfaces, "actions": actions_of(accessible)}
    if "Value" in interfaces:
        found["value"] = {"current": Atspi.Value.get_current_value(accessible),
                          "minimum": Atspi.Value.get_minimum_value(accessible),
                          "maximum": Atspi.Value.get_maximum_value(accessible)}
        try:
            found["value"]["text"] = Atspi.Value.get_text(accessible)
        except (AttributeError, GLib.Error):
            pass
    if "Text" in interfaces:
        found["text"] = Atspi.Text.get_text(accessible, 0, -1)
    return found


class Agent:
    def __init__(self, log_path):
        self.log = open(log_path, "a", buffering=1)
        self.application = None
        # Generous: a call the player answers late is measured, not cut off.
        Atspi.set_timeout(30000, 30000)
        self.listener = Atspi.EventListener.new(self.on_event)
        for event_type in EVENTS:
            self.listener.register(event_type)

    # The player's application object, looked up again when it has gone.
    def player(self):
        if self.application is not None:
            try:
                self.application.get_child_count()
                return self.application
            except GLib.Error:
                self.application = None
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            if child is not None and child.get_name() == APPLICATION_NAME:
                self.application = child
                return child
        raise LookupError(f"no application named {APPLICATION_NAME!r} on the bus")

    def at(self, path):
        accessible = self.player()
        for index in path:
            accessible = accessible.get_child_at_index(index)
            if accessible is None:
                raise LookupError(f"no object at {path}")
        return accessible

    def path_of(self, accessible):
        path = []
        while accessible is not None and accessible.get_role() != Atspi.Role.APPLICATION:
            path.insert(0, accessible.get_index_in_parent())
            accessible = accessible.get_parent()
        return path

    def tree(self, accessible=None, path=()):
        accessible = accessible or self.player()
        node = describe(accessible)
        node["path"] = list(path)
        node["children"] = []
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                node["children"].append(self.tree(child, (*path, i)))
        return node

    def find(self, role, name=None):
        """The first object (breadth first) of the role and name."""
        queue = [(self.player(), [])]
        while queue:
            accessible, path = queue.pop(0)
            if accessible.get_role_name() == role and (name is None or accessible.get_name() == name):
                return path
            for i in range(accessible.get_child_count()):
                child = accessible.get_child_at_index(i)
                if child is not None:
                    queue.append((child, path + [i]))
        return None

    def on_event(self, event):
        entry = {"t": time.monotonic(), "type": event.type, "detail1": event.detail1,
                 "detail2": event.detail2}
        data = event.any_data
        if isinstance(data, (str, int, float, bool)):
            entry["data"] = data
        elif isinstance(data, Atspi.Accessible):
            entry["data"] = self.safe_name(data)
        try:
            source = event.source
            entry.update(role=source.get_role_name(), name=source.get_name(),
                         states=states_of(source))
        except GLib.Error as error:
            entry["error"] = str(error)
        self.log.write(json.dumps(entry) + "\n")

    @staticmethod
    def safe_name(accessible):
        try:
            return {"role": accessible.get_role_name(), "name": accessible.get_name()}
        except GLib.Error:
            return None

    # Commands: each returns what goes into the answer's "result".
    def run(self, command):
        kind = command["do"]
        if kind == "tree":
            return self.tree()
        if kind == "find":
            return self.find(command["role"], command.get("name"))
        if kind == "describe":
            return describe(self.at(command["path"]))
        target = self.at(command.get("path", []))
        if kind == "action":
            names = actions_of(target)
            if command["name"] not in names:
                raise LookupError(f"no action {command['name']!r} among {names}")
            return Atspi.Action.do_action(target, names.index(command["name"]))
        if kind == "select_row":
            return Atspi.Table.add_row_selection(target, command["row"])
        if kind == "select_child":
            return Atspi.Selection.select_child(target, command["index"])
        if kind == "set_text":
            return Atspi.EditableText.set_text_contents(target, command["text"])
        if kind == "grab_focus":
            return Atspi.Component.grab_focus(target)
        if kind == "set_value":
            return Atspi.Value.set_current_value(target, command["value"])
        raise ValueError(f"unknown command {kind!r}")

    def on_command(self, channel, condition):
        line = channel.readline()
        if not line:
            GLib.MainLoop().quit()
            sys.exit(0)
        command = json.loads(line)
        started = time.monotonic()
        try:
            answer = {"result": self.run(command)}
        except (GLib.Error, LookupError, ValueError, NotImplementedError) as error:
            answer = {"error": f"{type(error).__name__}: {error}"}
        answer["seconds"] = time.monotonic() - started
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()
        return True


def main():
    agent = Agent(sys.argv[1])
    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      agent.on_command)
    sys.stdout.write(json.dumps({"ready": True}) + "\n")
    sys.stdout.flush()
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()

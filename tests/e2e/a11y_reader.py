#!/usr/bin/python3
"""Reads the running program's windows through AT-SPI, as a screen reader does.

Usage: a11y_reader.py PID COMMAND [ARGS...]

  buttons                        prints the names of the main window's push buttons, one a line
  expect-calendar NAME           waits until the calendar's accessible name is NAME
  expect-calendar-event NAME -- PROGRAM [ARGS...]
                                 runs PROGRAM, then waits until a name-change notification from
                                 the calendar carries NAME and the calendar reads NAME
  cell-centre NAME               prints the screen x and y of the middle of the day cell NAME
  expect-text NAME TEXT          waits until the text area named NAME holds exactly TEXT
  text NAME                      prints what the text area named NAME holds now
  expect-status TEXT             waits until the main window's status bar says exactly TEXT
  expect-alert TEXT... [--buttons NAME...]
                                 waits for an alert with a label saying exactly each TEXT and,
                                 when asked, exactly these push buttons from left to right
  expect-cells NAME TEXT...      waits until the list or table named NAME has cells that read
                                 exactly TEXT..., in this order and side by side
  press NAME                     waits for the one push button named NAME that can be pressed
                                 and presses it, as a screen reader's user does

Every wait has a deadline; a failure prints what was seen instead and exits with status 1.
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

DEADLINE = 20.0


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def descendants(node, role=None):
    """Every node under `node` (depth first), or those of one role."""
    found = []
    try:
        count = node.get_child_count()
    except GLib.Error:
        return found
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        try:
            if role is None or child.get_role() == role:
                found.append(child)
        except GLib.Error:
            continue
        found.extend(descendants(child, role))
    return found


def poll(what, probe):
    """Calls probe() until it returns (True, value); gives up after the deadline."""
    end = time.monotonic() + DEADLINE
    seen = None
    while True:
        pump()
        try:
            done, seen = probe()
        except GLib.Error as error:
            done, seen = False, "error: " + str(error)
        if done:
            return seen
        if time.monotonic() > end:
            fail("timed out waiting for %s; saw %r" % (what, seen))
        time.sleep(0.05)


def one(pid, role, name=None):
    """A probe for the one node of `role` (and `name`) in the program."""
    def probe():
        app = application(pid)
        if app is None:
            return False, "no application with pid %d" % pid
        nodes = [n for n in descendants(app, role) if name is None or n.get_name() == name]
        if len(nodes) != 1:
            return False, "%d nodes of role %s named %r" % (len(nodes), role.value_nick, name)
        return True, nodes[0]
    return probe


def expect_calendar(pid, expected):
    def probe():
        found, calendar = one(pid, Atspi.Role.CALENDAR)()
        if not found:
            return False, calendar
        calendar.clear_cache()
        name = calendar.get_name()
        return name == expected, name
    poll("the calendar named %r" % expected, probe)


def expect_calendar_event(pid, expected, program):
    calendar = poll("the calendar", one(pid, Atspi.Role.CALENDAR))
    names = []

    def on_event(event):
        try:
            if event.source is not None and event.source.get_role() == Atspi.Role.CALENDAR:
                names.append(event.any_data)
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:property-change:accessible-name")
    pump()
    if subprocess.run(program).returncode != 0:
        fail("%s failed" % program[0])
    poll("a name change to %r" % expected, lambda: (expected in names, names))
    listener.deregister("object:property-change:accessible-name")
    calendar.clear_cache()
    if calendar.get_name() != expected:
        fail("the calendar reads %r after announcing %r" % (calendar.get_name(), expected))


def cell_centre(pid, name):
    cell = poll("the day cell %r" % name, one(pid, Atspi.Role.TABLE_CELL, name))
    box = cell.get_extents(Atspi.CoordType.SCREEN)
    if box.width <= 0 or box.height <= 0:
        fail("the day cell %r has no extents" % name)
    print(box.x + box.width // 2, box.y + box.height // 2)


def expect_text(pid, name, expected):
    def probe():
        found, node = one(pid, Atspi.Role.TEXT, name)()
        if not found:
            return False, node
        content = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        return content == expected, content
    poll("the text area %r to hold %r" % (name, expected), probe)


def text_now(pid, name):
    node = poll("the text area %r" % name, one(pid, Atspi.Role.TEXT, name))
    sys.stdout.write(Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)))


def expect_status(pid, expected):
    def probe():
        found, bar = one(pid, Atspi.Role.STATUS_BAR)()
        if not found:
            return False, bar
        bar.clear_cache()
        # The bar's own name, or the label it shows its text in.
        said = [bar.get_name()] + [n.get_name() for n in descendants(bar, Atspi.Role.LABEL)]
        return expected in said, said
    poll("the status bar to say %r" % expected, probe)


def expect_alert(pid, expected, buttons=None):
    def probe():
        found, alert = one(pid, Atspi.Role.ALERT)()
        if not found:
            return False, alert
        labels = [n.get_name() for n in descendants(alert, Atspi.Role.LABEL)]
        # Left to right on the screen, as the user sees them.
        pushed = descendants(alert, Atspi.Role.PUSH_BUTTON)
        pushed.sort(key=lambda n: n.get_extents(Atspi.CoordType.SCREEN).x)
        names = [n.get_name() for n in pushed]
        done = all(text in labels for text in expected)
        if buttons is not None:
            done = done and names == buttons
        return done, (labels, names)
    poll("an alert saying %r with buttons %r" % (expected, buttons), probe)


def expect_cells(pid, name, expected):
    def probe():
        app = application(pid)
        if app is None:
            return False, "no application with pid %d" % pid
        tables = [n for n in descendants(app)
                  if n.get_name() == name and n.get_role() in
                  (Atspi.Role.TABLE, Atspi.Role.TREE_TABLE, Atspi.Role.LIST)]
        if len(tables) != 1:
            return False, "%d lists named %r" % (len(tables), name)
        cells = [c.get_name() for c in descendants(tables[0], Atspi.Role.TABLE_CELL)]
        for i in range(len(cells) - len(expected) + 1):
            if cells[i:i + len(expected)] == expected:
                return True, cells
        return False, cells
    poll("the list %r to hold %r" % (name, expected), probe)


def press(pid, name):
    def probe():
        found, button = one(pid, Atspi.Role.PUSH_BUTTON, name)()
        if not found:
            return False, button
        if not button.get_state_set().contains(Atspi.StateType.SENSITIVE):
            return False, "the button %r cannot be pressed yet" % name
        return True, button
    button = poll("the button %r" % name, probe)
    button.get_action_iface().do_action(0)
    pump()


def main(argv):
    if len(argv) < 3:
        fail(__doc__)
    pid, command, args = int(argv[1]), argv[2], argv[3:]
    if command == "buttons":
        frame = poll("the main window", one(pid, Atspi.Role.FRAME, "Zorvik"))
        for button in descendants(frame, Atspi.Role.PUSH_BUTTON):
            print(button.get_name())
    elif command == "expect-calendar" and len(args) == 1:
        expect_calendar(pid, args[0])
    elif command == "expect-calendar-event" and len(args) >= 3 and args[1] == "--":
        expect_calendar_event(pid, args[0], args[2:])
    elif command == "cell-centre" and len(args) == 1:
        cell_centre(pid, args[0])
    elif command == "expect-text" and len(args) == 2:
        expect_text(pid, args[0], args[1])
    elif command == "text" and len(args) == 1:
        text_now(pid, args[0])
    elif command == "expect-status" and len(args) == 1:
        expect_status(pid, args[0])
    elif command == "expect-alert" and args and args[0] != "--buttons":
        if "--buttons" in args:
            at = args.index("--buttons")
            expect_alert(pid, args[:at], args[at + 1:])
        else:
            expect_alert(pid, args)
    elif command == "expect-cells" and len(args) >= 2:
        expect_cells(pid, args[0], args[1:])
    elif command == "press" and len(args) == 1:
        press(pid, args[0])
    else:
        fail("unknown command: %s" % " ".join(argv[2:]))


if __name__ == "__main__":
    main(sys.argv)

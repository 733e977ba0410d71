#!/usr/bin/python3
# Looks at the running program through AT-SPI, as a screen reader does:
# starts it with a file chosen, finds its main window on the accessibility
# bus, checks the names and roles of its controls, presses "Encode / Decode"
# through the button's action, checks that the notice is an alert with its
# text and closes it, then does the same for a message box (the file is
# gone), and ends the program with "Exit". Then starts it again with a
# German locale and checks that Qt's file dialog speaks German while the
# program's own texts stay as they are. Last, types a password into the
# password field with the X keyboard and records every event the registry
# delivers meanwhile and when the field is cleared: none carries a character
# of the password, and the field's text is empty.
#
#   at-spi-check.py <program>
#
# Run inside a D-Bus session and an X display (at-spi-check.sh does both).
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib


def wait_for(what, find, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit(f"FAILED: {what} not found over AT-SPI")


def app_of(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def window_named(app, role, name):
    for window in app:
        if window is not None and window.getRoleName() == role and window.name == name:
            return window
    return None


def controls(window):
    return [(c.getRoleName(), c.name) for c in descendants(window)]


def press(window, name):
    for c in descendants(window):
        if c.getRoleName() == "push button" and c.name == name:
            action = c.queryAction()
            for i in range(action.nActions):
                if action.getName(i) in ("Press", "press", "click"):
                    action.doAction(i)
                    return
    sys.exit(f"FAILED: no button {name!r} with a press action")


def window_of_role(app, role):
    for window in app:
        if window is not None and window.getRoleName() == role:
            return window
    return None


def expect(condition, what):
    if not condition:
        sys.exit(f"FAILED: {what}")
    print(f"ok: {what}")


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp()
    chosen = os.path.join(work, "letter.txt")
    with open(chosen, "w") as f:
        f.write("a letter\n")
    config = os.path.join(work, "config")
    os.mkdir(config)
    with open(os.path.join(config, os.path.basename(program) + ".INI"), "w") as f:
        f.write(f"[Settings]\nPath={chosen}\nCucc=letter.txt\n")
    # A runtime folder of its own, so that no other run of the program
    # takes this start over.
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("QT_QPA_PLATFORMTHEME", None)
    child = subprocess.Popen([program], env=env)
    try:
        app = wait_for("the program", lambda: app_of(child.pid))
        main = wait_for("the main window", lambda: window_named(app, "dialog", "Brindlewick"))
        seen = controls(main)
        print("main window:", seen)
        for role, name in [("push button", "Exit"), ("push button", "Encode / Decode"),
                           ("push button", "Browse Directory"), ("password text", "Password :"),
                           ("label", "Password :"), ("label", "Chosen file: " + chosen)]:
            expect((role, name) in seen, f"{role} {name!r} in the main window")
        expect(all(name for _, name in seen), "every control of the main window has a name")

        press(main, "Encode / Decode")
        notice = wait_for("the notice", lambda: window_named(app, "alert", "OK man, I'm ready."))
        expect(True, "the notice is an alert named 'OK man, I'm ready.'")
        expect(("push button", "OK") in controls(notice), "the notice's OK button")
        press(notice, "OK")
        wait_for("the notice gone", lambda: None if window_named(app, "alert", "OK man, I'm ready.") else True)
        with open(chosen, "rb") as f:
            expect(f.read() != b"a letter\n", "the file was transformed")

        # A message box is an alert too, with its text.
        os.remove(chosen)
        press(main, "Encode / Decode")
        box = wait_for("the message box", lambda: window_named(app, "alert", os.path.basename(program)))
        expect(box.description == "Cannot open source file! Try to browse it again!",
               "the message box is an alert with its text")
        press(box, "OK")
        wait_for("the message box gone",
                 lambda: None if window_named(app, "alert", os.path.basename(program)) else True)

        press(main, "Exit")
        child.wait(timeout=20)
        expect(True, "Exit ended the program")
        check_german(program, env)
        check_password_stays_secret(program, env, chosen)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        shutil.rmtree(work, ignore_errors=True)


# The user's language as a session sets it: LANG alone.
def check_german(program, env):
    env = dict(env, LANG="de_DE.UTF-8")
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(name, None)
    child = subprocess.Popen([program], env=env)
    try:
        app = wait_for("the program in German", lambda: app_of(child.pid))
        main = wait_for("the main window", lambda: window_named(app, "dialog", "Brindlewick"))
        press(main, "Browse Directory")
        dialog = wait_for("the file dialog", lambda: window_named(app, "file chooser", "Öffnen")
                          or window_named(app, "dialog", "Öffnen"))
        buttons = sorted(name.replace("&", "") for role, name in controls(dialog) if role == "push button"
                         and name.replace("&", "") in ("Öffnen", "Abbrechen", "Open", "Cancel"))
        print("file dialog buttons:", buttons)
        expect(buttons == ["Abbrechen", "Öffnen"], "the file dialog's buttons are German")
        expect(("push button", "Browse Directory") in controls(main), "the program's own texts stay English")
        role = dialog.getRoleName()
        press(dialog, "Abbrechen")
        wait_for("the file dialog gone", lambda: None if window_named(app, role, "Öffnen") else True)
        press(main, "Exit")
        child.wait(timeout=20)
        expect(True, "Exit ended the program in German too")
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()


# Letters that no name, path or number the program shows can hold: the
# temporary folders are lower case and digits, the program's texts hold no
# Q, Z, X, J, Y or W.
PASSWORD = "QZXJY#W"

# Every kind of event a screen reader may listen to.
EVENT_TYPES = ["object:text-changed", "object:text-caret-moved", "object:text-selection-changed",
               "object:text-attributes-changed", "object:property-change", "object:state-changed",
               "object:children-changed", "object:visible-data-changed", "object:active-descendant-changed",
               "object:selection-changed", "object:attributes-changed", "object:announcement",
               "focus:", "window:", "document:"]


def leaked(text):
    return sorted(set(c for c in str(text) if c in PASSWORD))


def pump(seconds, until=None):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end and not (until and until()):
        while context.iteration(False):
            pass
        time.sleep(0.02)


def check_password_stays_secret(program, env, chosen):
    with open(chosen, "w") as f:
        f.write("a letter\n")
    events = []

    def record(event):
        try:
            source = event.source
            names = (source.name, source.description, source.getRoleName()) if source else ()
        except Exception:
            names = ()
        data = event.any_data
        if not isinstance(data, (str, int, float, type(None))):
            try:
                data = (data.name, data.description)
            except Exception:
                data = str(data)
        events.append((str(event.type), event.detail1, event.detail2, data, names))

    child = subprocess.Popen([program], env=env)
    try:
        app = wait_for("the program for the password", lambda: app_of(child.pid))
        main = wait_for("the main window", lambda: window_named(app, "dialog", "Brindlewick"))
        field = next(c for c in descendants(main) if c.getRoleName() == "password text")
        pyatspi.Registry.registerEventListener(record, *EVENT_TYPES)
        # Focus on the window: the focus starts in the password field.
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(child.pid), "--name", "^Brindlewick$",
                        "windowfocus", "--sync"], check=True, timeout=20)
        typing = subprocess.Popen(["xdotool", "type", "--delay", "60", PASSWORD])
        pump(20, until=lambda: typing.poll() is not None)
        typing.wait(timeout=20)
        inserted = lambda: [e for e in events if e[0] == "object:text-changed:insert"]
        pump(10, until=lambda: len(inserted()) >= len(PASSWORD))
        print("events while typing:", events)
        expect(len(inserted()) == len(PASSWORD), f"one text-inserted event per typed character")
        text = field.queryText()
        expect(text.getText(0, -1) == "", "the password field's accessible text is empty")
        expect(not leaked(field.name) and not leaked(field.description), "nor its name and description")
        typed = len(events)
        # "Encode / Decode" clears the field: the whole password is removed.
        subprocess.run(["xdotool", "key", "Return"], check=True, timeout=20)
        notice = wait_for("the notice", lambda: window_named(app, "alert", "OK man, I'm ready."))
        pump(10, until=lambda: any(e[0] == "object:text-changed:delete" for e in events[typed:]))
        print("events when cleared:", events[typed:])
        expect(any(e[0] == "object:text-changed:delete" for e in events[typed:]), "a text-removed event")
        with open(chosen, "rb") as f:
            expect(f.read() != b"a letter\n", "the typed password transformed the file")
        for event in events:
            if leaked(event[3]) or any(leaked(n) for n in event[4]):
                sys.exit(f"FAILED: an event carries password characters {leaked(event)}: {event}")
        expect(True, f"none of {len(events)} events carries a character of the password")
        press(notice, "OK")
        press(main, "Exit")
        child.wait(timeout=20)
    finally:
        pyatspi.Registry.deregisterEventListener(record, *EVENT_TYPES)
        if child.poll() is None:
            child.kill()
            child.wait()


main()

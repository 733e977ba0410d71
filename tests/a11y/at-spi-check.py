#!/usr/bin/python3
# Looks at the running program through AT-SPI, as a screen reader does:
# starts it with a file chosen, finds its main window on the accessibility
# bus, checks the names and roles of its controls, presses "Encode / Decode"
# through the button's action, checks that the notice is an alert with its
# text and closes it, then does the same for a message box (the file is
# gone), and ends the program with "Exit". Then starts it again with a
# German locale and checks that Qt's file dialog speaks German while the
# program's own texts stay as they are.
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


main()

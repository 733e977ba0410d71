#!/usr/bin/env python3
"""Fails on a project include that runs against the layers' direction, one
that does not name its folder, Qt outside the window layer's Qt backend, a
system's header outside that system's backend, or a window backend used
from outside the window layer.

Usage: layers.py SOURCE_DIR     checks the tree
       layers.py --self-test    checks this checker on small trees of its own
"""
import os
import re
import sys
import tempfile

# What each folder may include of the project, beside its own headers.
ALLOWED = {
    # The texts' translations, under everything that shows a text.
    "l10n": set(),
    "files": {"l10n"},
    "settings": {"files", "l10n"},
    "coding": {"files", "l10n"},
    "cli": {"coding", "files", "l10n"},
    "window": {"l10n"},
    # The application's resources fill in what the window layer declares.
    "res": {"window", "l10n"},
    "ui": {"window", "coding", "settings", "res", "files", "l10n"},
    "bench": {"files", "coding", "settings", "window", "res", "ui", "tests", "l10n"},
    "tests": {"files", "coding", "settings", "cli", "window", "res", "ui", "tests", "l10n"},
}
# Built and tested without Qt.
QT_FREE = {"l10n", "files", "settings", "coding", "cli"}
# Qt is the window layer's Linux backend, and only there: the program (ui/),
# its resources and the layer's own interface never see it. The tests and
# the benchmarks drive the backend's widgets.
QT_BACKEND = "window/qt/"
QT_ANYWHERE = {"tests", "bench"}
# Folders written once for every system: only their posix/ and win32/
# subfolders may include a system's headers, each its own system's.
PORTABLE = {"l10n", "files", "coding", "settings", "cli"}
BACKENDS = {"posix", "win32"}
# The window layer's interface and the program on it include no system's
# header either; the layer's backends are qt/ (Linux) and win32/.
WINDOW_SHARED = {"ui", "window"}
WINDOW_BACKENDS = {"qt": "posix", "win32": "win32"}
# What a window backend may include beyond the layer's own: the Win32 one
# takes names (WTF-8), handles and the password's wipe from the file layer,
# its shared headers and its own system's backend.
WINDOW_BACKEND_ALLOWED = {"win32": {"files"}}
POSIX_HEADER = re.compile(
    r"(unistd|fcntl|pwd|grp|poll|termios|pthread|signal|dirent|dlfcn|spawn|syslog|"
    r"strings|alloca|error|paths|mntent|sched|semaphore|utmp|wordexp|"
    r"execinfo|ftw|glob|libgen|netdb|resolv|ucontext)\.h$|^(sys|linux|asm|netinet|arpa)/")
WINDOWS_HEADER = re.compile(
    r"^(windows|winbase|winnt|winerror|winioctl|winuser|wincon|fileapi|handleapi|processthreadsapi|"
    r"shellapi|shlobj|shlwapi|knownfolders|objbase|io|direct|process|conio|tchar|aclapi|sddl|"
    r"accctrl|securitybaseapi|winsock2|ws2tcpip)\.h$", re.I)
SOURCES = (".cpp", ".h", ".h.in")


def WINDOW_HEADER_WIN32(target):
    return WINDOWS_HEADER.search(target) is not None


def backend_of(path):
    """The system whose backend path is in, or None for a shared folder."""
    parts = path.replace(os.sep, "/").split("/")[1:-1]
    for part in parts:
        if part in BACKENDS:
            return part
    return None


def window_backend_of(path):
    """The window backend path is in (qt, win32), or None."""
    parts = path.replace(os.sep, "/").split("/")
    if parts[0] == "window" and len(parts) > 2 and parts[1] in WINDOW_BACKENDS:
        return parts[1]
    return None
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def project_headers(root):
    headers = set()
    for folder in ALLOWED:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                path = os.path.relpath(os.path.join(dirpath, name), root)
                if name.endswith(".h.in"):
                    headers.add(path[:-3])
                elif name.endswith(".h"):
                    headers.add(path)
    return headers


def check(root):
    headers = project_headers(root)
    by_name = {}
    for h in headers:
        by_name.setdefault(os.path.basename(h), []).append(h)
    faults = []
    for folder in ALLOWED:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    kind, target = m.groups()
                    line = text.count("\n", 0, m.start()) + 1
                    where = f"{path}:{line}"
                    if kind == "<":
                        is_qt = re.match(r"Q[A-Za-z]|qt", target)
                        if is_qt and folder in QT_FREE:
                            faults.append(f"{where}: <{target}>: {folder}/ builds without Qt")
                        elif is_qt and folder not in QT_ANYWHERE and not path.replace(os.sep, "/").startswith(QT_BACKEND):
                            faults.append(f"{where}: <{target}>: Qt belongs in {QT_BACKEND}, not {os.path.dirname(path)}/")
                        if folder in WINDOW_SHARED:
                            system = "posix" if POSIX_HEADER.search(target) else (
                                "win32" if WINDOW_HEADER_WIN32(target) else None)
                            backend = window_backend_of(path)
                            if system and (backend is None or WINDOW_BACKENDS[backend] != system):
                                faults.append(f"{where}: <{target}>: a {system} header in {os.path.dirname(path)}/, "
                                              f"outside the window layer's backend for it")
                        if folder in PORTABLE:
                            system = "posix" if POSIX_HEADER.search(target) else (
                                "win32" if WINDOWS_HEADER.search(target) else None)
                            backend = backend_of(path)
                            if system and backend != system:
                                where_it_goes = f"{folder}/{system}/"
                                faults.append(f"{where}: <{target}>: a {system} header belongs in "
                                              f"{where_it_goes}, not {os.path.dirname(path)}/")
                        continue
                    if target.endswith(".moc"):
                        continue
                    if target not in headers:
                        if os.path.basename(target) in by_name:
                            faults.append(f"{where}: \"{target}\" does not name its folder from the top "
                                          f"(one of {sorted(by_name[os.path.basename(target)])})")
                        continue
                    to = target.split("/")[0]
                    window_backend = window_backend_of(path)
                    allowed = ALLOWED[folder] | WINDOW_BACKEND_ALLOWED.get(window_backend, set())
                    if to != folder and to not in allowed:
                        faults.append(f"{where}: \"{target}\": {folder}/ may not include {to}/")
                    if window_backend and to != folder:
                        system = backend_of(target)
                        if system and system != WINDOW_BACKENDS[window_backend]:
                            faults.append(f"{where}: \"{target}\": the {system} backend, used from "
                                          f"{os.path.dirname(path)}/")
                    # The window layer's backends are its own: the program
                    # reaches them through the interface.
                    theirs = window_backend_of(target)
                    if theirs and folder not in QT_ANYWHERE and window_backend_of(path) != theirs:
                        faults.append(f"{where}: \"{target}\": the window layer's {theirs} backend, used from "
                                      f"{os.path.dirname(path)}/")
                    # A shared folder uses no backend; a backend no other system's.
                    if folder in PORTABLE:
                        theirs, mine = backend_of(target), backend_of(path)
                        if theirs and theirs != mine:
                            faults.append(f"{where}: \"{target}\": the {theirs} backend, used from "
                                          f"{os.path.dirname(path)}/")
    return faults


def self_test():
    # (file, its text, the fault expected in the report, or None for none)
    cases = [
        ("window/qt/A.cpp", '#include "window/B.h"\n#include <QWidget>\n', None),
        ("window/A.cpp", "#include <QWidget>\n", "Qt belongs in window/qt/"),
        ("window/B.h", "#include <QString>\n", "Qt belongs in window/qt/"),
        ("ui/A.cpp", "#include <QSocketNotifier>\n", "Qt belongs in window/qt/"),
        ("res/A.cpp", "#include <QIcon>\n", "Qt belongs in window/qt/"),
        ("ui/A.cpp", "#include <sys/stat.h>\n", "a posix header in ui/"),
        ("window/A.cpp", "#include <windows.h>\n", "a win32 header in window/"),
        ("window/qt/A.cpp", "#include <fcntl.h>\n", None),
        ("window/qt/A.cpp", "#include <windows.h>\n", "a win32 header in window/qt/"),
        ("window/win32/A.cpp", "#include <windows.h>\n", None),
        ("window/win32/A.cpp", '#include "files/win32/W.h"\n#include "files/F.h"\n', None),
        ("window/win32/A.cpp", '#include "files/posix/P.h"\n', "the posix backend, used from window/win32"),
        ("window/win32/A.cpp", '#include "settings/S.h"\n', "window/ may not include settings/"),
        ("window/win32/A.cpp", "#include <QWidget>\n", "Qt belongs in window/qt/"),
        ("window/win32/A.cpp", "#include <unistd.h>\n", "a posix header in window/win32/"),
        ("window/qt/A.cpp", '#include "files/F.h"\n', "window/ may not include files/"),
        ("ui/A.cpp", '#include "window/qt/Q.h"\n', "the window layer's qt backend, used from ui/"),
        ("window/win32/A.cpp", '#include "window/qt/Q.h"\n', "the window layer's qt backend, used from window/win32/"),
        ("window/qt/A.cpp", '#include "window/qt/Q.h"\n', None),
        ("tests/ui/A.cpp", '#include "window/qt/Q.h"\n#include <QWidget>\n', None),
        ("window/A.cpp", '#include "res/R.h"\n', "window/ may not include res/"),
        ("window/A.cpp", '#include "settings/S.h"\n', "window/ may not include settings/"),
        ("window/A.cpp", '#include "ui/U.h"\n', "window/ may not include ui/"),
        ("window/A.cpp", '#include "files/F.h"\n', "window/ may not include files/"),
        ("files/A.cpp", '#include "coding/C.h"\n', "files/ may not include coding/"),
        ("files/A.cpp", "#include <QString>\n", "files/ builds without Qt"),
        ("settings/A.cpp", '#include "files/F.h"\n', None),
        ("coding/A.cpp", '#include "settings/S.h"\n', "coding/ may not include settings/"),
        ("cli/A.cpp", '#include "window/B.h"\n', "cli/ may not include window/"),
        ("ui/A.cpp", '#include "res/VersionInfo.h"\n', None),  # made from VersionInfo.h.in
        ("files/A.cpp", '#include "F.h"\n', "does not name its folder"),
        ("res/A.cpp", '#include "ui/U.h"\n', "res/ may not include ui/"),
        ("ui/A.cpp", '#include "tests/support/T.h"\n', "ui/ may not include tests/"),
        ("tests/ui/A.cpp", '#include "ui/U.h"\n#include "tests/support/T.h"\n#include "A.moc"\n', None),
        ("files/A.cpp", "#include <unistd.h>\n", "a posix header belongs in files/posix/"),
        ("files/A.cpp", "#include <sys/stat.h>\n", "a posix header belongs in files/posix/"),
        ("coding/A.cpp", "#include <fcntl.h>\n", "a posix header belongs in coding/posix/"),
        ("settings/A.cpp", "#include <windows.h>\n", "a win32 header belongs in settings/win32/"),
        ("files/win32/A.cpp", "#include <pthread.h>\n", "a posix header belongs in files/posix/"),
        ("files/posix/A.cpp", "#include <Windows.h>\n", "a win32 header belongs in files/win32/"),
        ("files/posix/A.cpp", "#include <unistd.h>\n#include <sys/stat.h>\n", None),
        ("files/win32/A.cpp", "#include <windows.h>\n#include <cstdio>\n", None),
        ("files/A.cpp", "#include <cstdio>\n#include <string>\n#include <filesystem>\n", None),
        ("files/A.cpp", '#include "files/posix/P.h"\n', "the posix backend, used from files/"),
        ("files/win32/A.cpp", '#include "files/posix/P.h"\n', "the posix backend, used from files/win32/"),
        ("settings/posix/A.cpp", '#include "files/posix/P.h"\n', None),
        ("cli/A.cpp", "#include <unistd.h>\n", "a posix header belongs in cli/posix/"),
        ("cli/A.cpp", "#include <io.h>\n", "a win32 header belongs in cli/win32/"),
        ("cli/posix/A.cpp", "#include <termios.h>\n#include <sys/ioctl.h>\n", None),
        ("cli/win32/A.cpp", '#include "files/win32/W.h"\n#include <windows.h>\n', None),
        ("cli/A.cpp", '#include "files/win32/W.h"\n', "the win32 backend, used from cli/"),
        ("cli/posix/A.cpp", '#include "files/win32/W.h"\n', "the win32 backend, used from cli/posix/"),
        ("tests/files/A.cpp", "#include <windows.h>\n", None),
    ]
    base = {"window/B.h": "", "res/R.h": "", "res/VersionInfo.h.in": "", "settings/S.h": "",
            "ui/U.h": "", "files/F.h": "", "coding/C.h": "", "tests/support/T.h": "", "files/posix/P.h": "",
            "window/qt/Q.h": "", "files/win32/W.h": ""}
    failures = 0
    for file, text, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for path, content in {**base, file: text}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(content)
            faults = check(root)
            if expected is None and faults:
                print(f"FAIL {file} {text!r}: reported {faults}")
                failures += 1
            elif expected is not None and not any(expected in f for f in faults):
                print(f"FAIL {file} {text!r}: expected a fault with {expected!r}, got {faults}")
                failures += 1
            else:
                print(f"ok   {file} {text.strip()!r}")
    return failures


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(1 if self_test() else 0)
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    print(f"layers: {len(faults)} includes against the layers" if faults else "layers: every include runs with the layers")
    sys.exit(1 if faults else 0)

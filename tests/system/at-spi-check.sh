#!/usr/bin/env bash
# Runs at-spi-check.py on the program in a private D-Bus session bus (with
# its own accessibility bus) and a private X display. Exits 77, with the
# reason, when something it needs is not installed.
#
#   tests/system/at-spi-check.sh <program>
set -euo pipefail

program=${1:?program}
here=$(dirname "$0")
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in dbus-run-session xvfb-run /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd; do
    command -v "$tool" >/dev/null || skip "missing $tool (packages dbus-daemon or dbus-x11, xvfb, at-spi2-core)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "missing pyatspi (package python3-pyatspi)"
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so ] || [ -n "$(find /usr/lib -name libqxcb.so -print -quit 2>/dev/null)" ] \
    || skip "missing Qt's xcb platform (package qt6-qpa-plugins)"

export NO_AT_BRIDGE=0
exec dbus-run-session -- xvfb-run -a -s "-noreset -screen 0 1024x768x24" /usr/bin/python3 "$here/at-spi-check.py" "$program"

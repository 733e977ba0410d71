#!/usr/bin/env bash
# "Browse Directory" with a desktop's own file dialog: the GTK one, through
# Qt's gtk3 platform theme, on Xvfb with openbox in a private D-Bus session.
# A path typed into the dialog must become the chosen file; the first
# screenshot shows the dialog open in the folder of the file chosen before.
# Screenshots go to the output folder. Exits 77, with the reason, when a
# tool or the platform theme is missing.
#
#   tests/system/native-dialog-check.sh <build folder> [output folder]
set -euo pipefail

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "SKIPPED: missing dbus-run-session (package dbus-daemon)"; exit 77; }
    exec dbus-run-session -- bash "$0" "$@"
fi
build=${1:?build folder}
out=${2:-$build/native-dialog-check}
program=$build/ui/brindlewick
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 2; }
. "$(dirname "$0")/../support/scratch.sh"
. "$(dirname "$0")/../support/desktop.sh"
need Xvfb xdpyinfo xprop openbox xdotool import
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
[ -e "$plugins/platformthemes/libqgtk3.so" ] || skip "no GTK platform theme for Qt (package qt6-gtk-platformtheme)"
mkdir -p "$out"

mkdir -p "$work/files/before" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
echo before >"$work/files/before/a.txt"
echo after >"$work/files/b.txt"
printf '[Settings]\nPath=%s\nCucc=a.txt\n' "$work/files/before/a.txt" >"$work/config/brindlewick.INI"
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=gtk3 HOME=$work XDG_CONFIG_HOME=$work/config \
    XDG_RUNTIME_DIR=$work/runtime
unset GTK_USE_PORTAL

start_xvfb 1024x768x24 "$out/xvfb.log"
start_openbox "$out/openbox.log"
"$program" >"$out/program.log" 2>&1 &
pids+=($!)
window=$(shown_window '^Brindlewick$') || fail "no main window: $(cat "$out/program.log")"
xdotool windowactivate --sync "$window"
until_true sh -c '[ "$(xdotool getactivewindow)" = "$1" ]' sh "$window" || fail "the main window is not active"
# From the password field, Shift+Tab reaches "Browse Directory".
xdotool key shift+Tab key space
# GTK's dialog: a window of its own, active.
dialog_up() {
    local id
    id=$(xdotool getactivewindow 2>/dev/null) && [ -n "$id" ] && [ "$id" != "$window" ]
}
WAIT_SECONDS=30 until_true dialog_up || fail "no file dialog came up: $(cat "$out/program.log")"
dialog=$(xdotool getactivewindow)
# Drawn once GTK has listed the folder; the screenshot is for looking at.
import -window root "$out/1-dialog.png"
# GTK's location field takes a typed path; Return chooses it.
xdotool key ctrl+l
xdotool type --delay 20 "$work/files/b.txt"
xdotool key Return
dialog_gone() { ! xdotool search --onlyvisible --name '^Open$' | grep -qx "$dialog"; }
# (A Return that reaches the main window instead changes nothing checked here.)
if ! WAIT_SECONDS=5 until_true dialog_gone; then
    echo "note: the first Return went to the location field's completion"
    xdotool key Return
fi
WAIT_SECONDS=30 until_true grep -qxF "Path=$work/files/b.txt" "$work/config/brindlewick.INI" \
    || fail "the path typed into the desktop's dialog was not chosen: $(cat "$work/config/brindlewick.INI")"
import -window root "$out/2-chosen.png"
echo "screenshots in $out; native dialog check done"

#!/usr/bin/env bash
# A check of "Browse Directory" with a desktop's own file dialog: the GTK
# one, through Qt's gtk3 platform theme, on Xvfb with openbox in a private
# D-Bus session. A path typed into the dialog must become the chosen file;
# the first screenshot shows the dialog open in the folder of the file chosen
# before. Screenshots go to the output folder.
#
#   tests/system/native-dialog-check.sh <build folder> [output folder]
#
# Needs: xvfb xdotool x11-utils imagemagick openbox dbus-daemon
# qt6-gtk-platformtheme.
set -euo pipefail

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" "$@"
fi
build=${1:?build folder}
out=${2:-$build/native-dialog-check}
program=$build/ui/brindlewick
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 2; }
mkdir -p "$out"
. "$(dirname "$0")/../support/scratch.sh"

mkdir -p "$work/files/before" "$work/config"
echo before >"$work/files/before/a.txt"
echo after >"$work/files/b.txt"
printf '[Settings]\nPath=%s\nCucc=a.txt\n' "$work/files/before/a.txt" >"$work/config/brindlewick.INI"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 >"$out/xvfb.log" 2>&1 & pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=gtk3 XDG_CONFIG_HOME=$work/config
sleep 1
openbox >"$out/openbox.log" 2>&1 & pids+=($!)
sleep 1
"$program" >"$out/program.log" 2>&1 & pids+=($!)
sleep 2
window=$(xdotool search --name '^Brindlewick$' | head -1)
[ -n "$window" ] || fail "no main window"
xdotool windowactivate --sync "$window" sleep 0.5
# From the password field, Shift+Tab reaches "Browse Directory".
xdotool key shift+Tab sleep 0.3 key space sleep 4
import -window root "$out/1-dialog.png"
# GTK's location field takes a typed path.
xdotool key ctrl+l sleep 0.3 type --delay 20 "$work/files/b.txt"
sleep 0.5
xdotool key Return sleep 1 key Return sleep 1.5
import -window root "$out/2-chosen.png"
grep -qx "Path=$work/files/b.txt" "$work/config/brindlewick.INI" \
    || fail "the path typed into the desktop's dialog was not chosen: $(cat "$work/config/brindlewick.INI")"
echo "screenshots in $out; native dialog check done"

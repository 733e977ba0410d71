#!/usr/bin/env bash
# A manual check of a later start on a real X11 desktop: Xvfb with a window
# manager (openbox) and a notification area (trayer). Starts the built
# brindlewick, minimizes it into the tray, starts it again with a file, and
# checks that the second start ended at once with status 0, that the window
# is back, active and showing the file, and that the settings hold it. The
# screenshot goes to the output folder; look at it.
#
#   tests/system/later-start-check.sh <build folder> [output folder]
#
# Needs: xvfb x11-utils xdotool imagemagick trayer openbox.
set -euo pipefail

build=${1:?build folder}
out=${2:-$build/later-start-check}
program=$build/ui/brindlewick
[ -x "$program" ] || { echo "no $program: build it first" >&2; exit 2; }
for tool in Xvfb openbox trayer xdotool xwininfo import; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
mkdir -p "$out"
. "$(dirname "$0")/../support/scratch.sh"
# The user's home, for the program and the desktop alike.
user=$work
mkdir -m 700 "$user/runtime" "$user/config"

display=:$((90 + RANDOM % 100))

Xvfb "$display" -screen 0 800x600x24 >"$out/xvfb.log" 2>&1 & pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb HOME=$user XDG_RUNTIME_DIR=$user/runtime XDG_CONFIG_HOME=$user/config
sleep 1
openbox >"$out/openbox.log" 2>&1 & pids+=($!)
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 \
    --transparent false --tint 0x808080 >"$out/trayer.log" 2>&1 & pids+=($!)
sleep 1
"$program" >"$out/first.log" 2>&1 & pids+=($!)
sleep 2

viewable() { xdotool search --onlyvisible --name '^Brindlewick$' | head -1; }
window=$(viewable)
[ -n "$window" ] || fail "no main window"
xdotool windowminimize "$window"
sleep 1
[ -z "$(viewable)" ] || fail "the minimized window is still shown"

printf 'plain\n' >"$user/file.txt"
start=$(date +%s%N)
"$program" "$user/file.txt" >"$out/second.log" 2>&1 || fail "the second start ended with status $?"
echo "the second start ended after $((($(date +%s%N) - start) / 1000000)) ms"
sleep 1
window=$(viewable)
[ -n "$window" ] || fail "the window did not come back"
[ "$(xdotool getactivewindow)" = "$window" ] || fail "the window that came back is not active"
grep -qx "Path=$user/file.txt" "$user/config/brindlewick.INI" || fail "the settings do not hold the file"
[ "$(xdotool search --onlyvisible --name '^Brindlewick$' | wc -l)" -eq 1 ] || fail "more than one window shows"
import -window root "$out/back-with-the-file.png"
echo "screenshot $out/back-with-the-file.png"
echo "later start check done"

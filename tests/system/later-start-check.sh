#!/usr/bin/env bash
# A later start on a real X11 desktop: Xvfb with a window manager (openbox)
# and a notification area (trayer). Starts the built brindlewick, minimizes
# it into the tray, starts it again with a file, and checks that the second
# start ended at once with status 0, that the window is back, active and
# showing the file, and that the settings hold it. The screenshot goes to
# the output folder. Exits 77, with the reason, when a tool is missing.
#
#   tests/system/later-start-check.sh <build folder> [output folder]
set -euo pipefail

build=${1:?build folder}
out=${2:-$build/later-start-check}
program=$build/ui/brindlewick
[ -x "$program" ] || { echo "no $program: build it first" >&2; exit 2; }
. "$(dirname "$0")/../support/scratch.sh"
. "$(dirname "$0")/../support/desktop.sh"
need Xvfb xdpyinfo openbox trayer xdotool xprop import
mkdir -p "$out"
# The user's home, for the program and the desktop alike.
user=$work
mkdir -m 700 "$user/runtime" "$user/config"
export QT_QPA_PLATFORM=xcb HOME=$user XDG_RUNTIME_DIR=$user/runtime XDG_CONFIG_HOME=$user/config
unset QT_QPA_PLATFORMTHEME

start_xvfb 800x600x24 "$out/xvfb.log"
start_openbox "$out/openbox.log"
start_trayer "$out/trayer.log"
"$program" >"$out/first.log" 2>&1 &
pids+=($!)

window=$(shown_window '^Brindlewick$') || fail "no main window: $(cat "$out/first.log")"
# Running once it holds its lock.
until_true sh -c '! flock --nonblock "$1" true' sh "$user/runtime/brindlewick.lock" \
    || fail "the first start does not hold its lock"
xdotool windowminimize "$window"
hidden() { [ -z "$(xdotool search --onlyvisible --name '^Brindlewick$' 2>/dev/null)" ]; }
until_true hidden || fail "the minimized window is still shown"

printf 'plain\n' >"$user/file.txt"
start=$(date +%s%N)
"$program" "$user/file.txt" >"$out/second.log" 2>&1 || fail "the second start ended with status $?"
echo "the second start ended after $((($(date +%s%N) - start) / 1000000)) ms"
window=$(shown_window '^Brindlewick$') || fail "the window did not come back"
until_true sh -c '[ "$(xdotool getactivewindow)" = "$1" ]' sh "$window" \
    || fail "the window that came back is not active"
until_true grep -qxF "Path=$user/file.txt" "$user/config/brindlewick.INI" || fail "the settings do not hold the file"
[ "$(xdotool search --onlyvisible --name '^Brindlewick$' | wc -l)" -eq 1 ] || fail "more than one window shows"
import -window root "$out/back-with-the-file.png"
echo "screenshot $out/back-with-the-file.png"
echo "later start check done"

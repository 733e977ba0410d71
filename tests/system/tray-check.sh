#!/usr/bin/env bash
# A manual check of the tray icon and the window menu on a real X11 desktop:
# Xvfb with a window manager (openbox) and a notification area (trayer).
# Minimizes the window into the tray, points at the icon, right- and
# middle-clicks it (nothing happens), left-clicks it (the window returns),
# opens the window menu and the About box, and closes the program from the
# menu. Screenshots go to the output folder; look at them.
#
#   tests/system/tray-check.sh <build folder> [output folder]
#
# Needs: xvfb x11-utils xdotool imagemagick trayer openbox.
set -euo pipefail

build=${1:?build folder}
out=${2:-$build/tray-check}
program=$build/tests/ui/tray_check
[ -x "$program" ] || { echo "no $program: build the tests first" >&2; exit 2; }
for tool in Xvfb openbox trayer xdotool xwininfo xprop import; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
mkdir -p "$out"

display=:$((90 + RANDOM % 100))
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

Xvfb "$display" -screen 0 800x600x24 >"$out/xvfb.log" 2>&1 & pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
sleep 1
openbox >"$out/openbox.log" 2>&1 & pids+=($!)
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 \
    --transparent false --tint 0x808080 >"$out/trayer.log" 2>&1 & pids+=($!)
sleep 1
"$program" >"$out/messages.log" 2>&1 & pids+=($!)
sleep 2

shot() { import -window root "$out/$1.png"; echo "screenshot $out/$1.png"; }
state() { xwininfo -id "$window" | sed -n 's/.*Map State: //p'; }
fail() { echo "FAILED: $*" >&2; exit 1; }

window=$(xdotool search --name '^Brindlewick$' | head -1)
[ -n "$window" ] || fail "no main window"
shot 1-start

xdotool windowminimize "$window"
sleep 1
[ "$(state)" = IsUnMapped ] || fail "minimized window still mapped"
xprop -id "$window" WM_STATE | grep -q 'not found' || fail "minimized window still known to the window manager"
# The icon: the program's window docked in trayer's panel.
read -r ix iy < <(xwininfo -root -tree | sed -n 's/.*"tray_check": ("tray_check" "tray_check")  \([0-9]*\)x\([0-9]*\)+0+0  +\([0-9]*\)+\([0-9]*\).*/\3 \4 \1 \2/p' \
    | awk 'NR == 1 { print $1 + $3 / 2, $2 + $4 / 2 }')
[ -n "${ix:-}" ] || fail "no icon in the notification area"
shot 2-in-the-tray

xdotool mousemove "$((ix - 2))" "$iy" sleep 0.2 mousemove "$ix" "$iy" sleep 2
shot 3-tooltip
xdotool click 3 sleep 0.5 click 2 sleep 0.5
[ "$(state)" = IsUnMapped ] || fail "right or middle click brought the window back"
shot 4-after-right-and-middle-click

xdotool click 1 sleep 1
[ "$(state)" = IsViewable ] || fail "left click did not bring the window back"
shot 5-back-after-left-click

eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove "$((X + 40))" "$((Y + 260))" click 3 sleep 0.6
shot 6-window-menu
xdotool key a sleep 1
shot 7-about-box
xdotool key Return sleep 0.6
xdotool mousemove "$((X + 40))" "$((Y + 260))" click 3 sleep 0.6 key c sleep 1
kill -0 "${pids[3]}" 2>/dev/null && fail "Close in the window menu did not end the program"

echo "messages the window got:"
cat "$out/messages.log"
echo "tray check done"

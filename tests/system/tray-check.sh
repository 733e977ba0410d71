#!/usr/bin/env bash
# The tray icon and the window menu on a real X11 desktop: Xvfb with a
# window manager (openbox) and a notification area (trayer). Minimizes the
# window into the tray, points at the icon, right- and middle-clicks it
# (nothing happens), left-clicks it (the window returns), opens the window
# menu and the About box, and closes the program from the menu. Each step
# waits for the window's own report of the message it got (tray_check
# prints them). Screenshots go to the output folder. Exits 77, with the
# reason, when a tool is missing.
#
#   tests/system/tray-check.sh <build folder> [output folder]
set -euo pipefail

build=${1:?build folder}
out=${2:-$build/tray-check}
program=$build/tests/ui/tray_check
[ -x "$program" ] || { echo "no $program: build the tests first" >&2; exit 2; }
. "$(dirname "$0")/../support/scratch.sh"
. "$(dirname "$0")/../support/desktop.sh"
need Xvfb xdpyinfo openbox trayer xdotool xwininfo xprop import
mkdir -p "$out" "$work/config"
chmod 700 "$work"
export QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work
unset QT_QPA_PLATFORMTHEME

start_xvfb 800x600x24 "$out/xvfb.log"
start_openbox "$out/openbox.log"
start_trayer "$out/trayer.log"
log=$out/messages.log
"$program" >"$log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

shot() { import -window root "$out/$1.png"; echo "screenshot $out/$1.png"; }
state() { xwininfo -id "$window" | sed -n 's/.*Map State: //p'; }
mapped_as() { [ "$(state)" = "$1" ]; }
# The number of lines of the log that match, and a wait for one more.
count() { grep -c -- "$1" "$log" || true; }
logged_after() { # pattern count
    [ "$(count "$1")" -gt "$2" ]
}

window=$(shown_window '^Brindlewick$') || fail "no main window: $(cat "$log")"
grep -qx 'notification area: yes' "$log" || fail "the program found no notification area: $(cat "$log")"
shot 1-start

xdotool windowminimize "$window"
until_true mapped_as IsUnMapped || fail "minimized window still mapped"
xprop -id "$window" WM_STATE | grep -q 'not found' || fail "minimized window still known to the window manager"
# The icon: the program's window docked in trayer's panel.
icon() {
    xwininfo -root -tree | sed -n 's/.*"tray_check": ("tray_check" "tray_check")  \([0-9]*\)x\([0-9]*\)+0+0  +\([0-9]*\)+\([0-9]*\).*/\3 \4 \1 \2/p' \
        | awk 'NR == 1 { print $1 + $3 / 2, $2 + $4 / 2 }'
}
until_true sh -c "[ -n \"\$(xwininfo -root -tree | grep '\"tray_check\": (\"tray_check\" \"tray_check\")')\" ]" \
    || fail "no icon in the notification area"
read -r ix iy < <(icon)
[ -n "${ix:-}" ] || fail "no icon in the notification area"
shot 2-in-the-tray

# The mouse over the icon, as the area reports it to the window. The
# tooltip may not show yet in the screenshot.
xdotool mousemove "$((ix - 2))" "$iy" mousemove "$ix" "$iy"
shot 3-pointed-at
shows=$(count '^show:')
right=$(count '^tray: right click$')
xdotool click 3
until_true logged_after '^tray: right click$' "$right" || fail "the right click reached no window"
middle=$(count '^tray: middle click$')
xdotool click 2
until_true logged_after '^tray: middle click$' "$middle" || fail "the middle click reached no window"
[ "$(count '^show:')" -eq "$shows" ] && mapped_as IsUnMapped || fail "right or middle click brought the window back"
shot 4-after-right-and-middle-click

restored=$(count '^show: visible 1 minimized 0$')
xdotool click 1
until_true mapped_as IsViewable || fail "left click did not bring the window back"
until_true logged_after '^show: visible 1 minimized 0$' "$restored" || fail "the window did not show again"
until_true sh -c '[ "$(xdotool getactivewindow)" = "$1" ]' sh "$window" || fail "the window that came back is not active"
shot 5-back-after-left-click

# The window menu from a right click in the window, then its About item.
# The menu is one more shown window of the program's.
# A window not shown before the click: a count would be fooled by a tooltip
# that the click itself takes down.
windows() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | sort; }
menu() {
    local before
    before=$(windows)
    "$@"
    until_true bash -c '[ -n "$(comm -13 <(printf "%s\n" "$2") <(xdotool search --onlyvisible --pid "$1" | sort))" ]' \
        bash "$program_pid" "$before" || fail "no window menu"
}
menu xdotool mousemove --window "$window" 40 260 click 3
shot 6-window-menu
xdotool key a
about=$(shown_window '^About Brindlewick$') || fail "no About box"
shot 7-about-box
xdotool key Return
until_true sh -c '! xdotool search --onlyvisible --name "^About Brindlewick$"' || fail "the About box did not close"
until_true sh -c '[ "$(xdotool getactivewindow)" = "$1" ]' sh "$window" || fail "the window is not active again"
# This time from the keyboard, as the window menu is reached from every
# control.
menu xdotool key shift+F10
xdotool key c
until_true sh -c '! kill -0 "$1"' sh "$program_pid" || fail "Close in the window menu did not end the program"

echo "what the window got:"
cat "$log"
echo "tray check done"

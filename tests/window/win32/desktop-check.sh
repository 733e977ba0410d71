#!/usr/bin/env bash
# The window pieces in one window under Wine, driven as a user would on an
# X desktop with a window manager (openbox) and a notification area
# (trayer): a password typed and taken (its byte count reported, never the
# text), the system menu's own item opening a message box, minimize to the
# tray, a right click on the icon (nothing), a left click (the window
# back), a file chosen in the open-file dialog, a later start handing its
# file to the window in the tray (which comes back), Escape ending the
# dialog. Each step waits for the program's own
# report of it. Screenshots go to the output folder. Exits 77, with the
# reason, when a tool is missing.
#
#   desktop-check.sh <wine prefix> <window_win32_desktop.exe> <output folder>
set -euo pipefail
prefix=${1:?wine prefix}
program=${2:?program}
out=${3:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
. "$top/tests/support/scratch.sh"
. "$top/tests/support/desktop.sh"
need wine wineserver Xvfb xdpyinfo openbox trayer xdotool xwininfo xprop import
mkdir -p "$out"
end_wine() { WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; }
trap 'end_wine; cleanup' EXIT

start_xvfb 800x600x24 "$out/xvfb.log"
# No key of openbox's own: Alt+Space is the window's, for its system menu.
start_openbox "$out/openbox.log" no-keys
start_trayer "$out/trayer.log"
# Wine's shell, with its notification area, starts on this desktop.
end_wine
log=$out/messages.log
# The folder the open-file dialog starts in, as Wine names it.
mkdir "$work/pick"
: >"$work/pick/chosen file.txt"
PICK_FOLDER="Z:${work//\//\\}\\pick" "$top/cmake/wine-run.sh" "$prefix" "$program" >"$log" 2>&1 &
pids+=($!)

shot() { import -window root "$out/$1.png"; echo "screenshot $out/$1.png"; }
# Wine's console ends each line with CR LF.
logged() { tr -d '\r' <"$log" | grep -qxF -- "$1"; }
state() { xwininfo -id "$window" | sed -n 's/.*Map State: //p'; }
mapped_as() { [ "$(state)" = "$1" ]; }
WAIT_SECONDS=60 until_true logged ready || fail "the program did not start: $(cat "$log")"
window=$(shown_window '^Window pieces$') || fail "no window: $(cat "$log")"
until_true sh -c '[ "$(xdotool getactivewindow)" = "$1" ]' sh "$window" || fail "the window is not active"
shot 1-start

xdotool type --delay 30 secret
shot 2-password-typed
xdotool key Return
until_true logged 'password: 6 bytes' || fail "the password was not taken: $(cat "$log")"

xdotool key alt+space
until_true logged 'system menu' || fail "no system menu: $(cat "$log")"
shot 3-system-menu
# Up from the first item is the last, the window's own (Wine's menu holds
# an "About Wine" item too, with the same access key).
xdotool key Up Return
until_true logged about || fail "the menu's own item did not reach the window: $(cat "$log")"
shown_window '^About$' >/dev/null || fail "no message box"
shot 4-message-box
xdotool key Return
until_true logged 'about closed' || fail "the message box did not close"

xdotool windowminimize "$window"
until_true logged 'in the tray' || fail "minimize did not reach the window: $(cat "$log")"
until_true mapped_as IsUnMapped || fail "the window in the tray is still mapped"
until_true has_wine_tray_icon || fail "no icon in the notification area"
read -r ix iy < <(wine_tray_icon)
shot 5-in-the-tray
# Pointing at the icon shows its tip, one more of the shell's windows.
shell_windows() { xdotool search --onlyvisible --class explorer.exe 2>/dev/null | sort; }
before=$(shell_windows)
tip_shown() { [ -n "$(comm -13 <(printf '%s\n' "$before") <(shell_windows))" ]; }
xdotool mousemove "$((ix - 3))" "$iy" mousemove "$ix" "$iy"
until_true tip_shown || fail "no tip over the icon"
shot 5-tip

xdotool mousemove "$ix" "$iy" click 3
xdotool mousemove "$ix" "$iy" click 1
until_true logged restored || fail "the left click did not bring the window back: $(cat "$log")"
grep -q 'still hidden' "$log" && fail "a click before the left one acted"
until_true mapped_as IsViewable || fail "the window that came back is not mapped"
not_hidden() { ! xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
until_true not_hidden || fail "the window manager keeps the window that came back minimized"
until_true sh -c '[ "$(xdotool getactivewindow)" = "$1" ]' sh "$window" || fail "the window that came back is not active"
# Wine draws it after the map: the screenshot waits for its face, the
# dialog's grey below the buttons.
painted() {
    local x y w h
    read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
    import -window root "$work/now.png"
    [ "$(convert "$work/now.png" -format "%[hex:p{$((x + w / 2)),$((y + h - 6))}]" info:-)" != 000000 ]
}
until_true painted || fail "the window that came back was not drawn"
shot 6-back-from-the-tray

# The open-file dialog from the window's button (at 183, 25 in dialog
# units: 1.5 pixels each in this font).
xdotool mousemove --window "$window" 274 37 click 1
chooser=$(shown_window '^Open$') || fail "no open-file dialog: $(cat "$log")"
shot 7-open-file-dialog
xdotool windowactivate --sync "$chooser" type --delay 30 'chosen file.txt'
xdotool key Return
until_true logged "chosen: Z:${work//\//\\}\\pick\\chosen file.txt" || fail "the chosen file did not come back: $(cat "$log")"

# A later start, with the window in the tray: it hands over its file (a
# name outside ASCII) and the window comes back.
xdotool windowminimize "$window"
until_true mapped_as IsUnMapped || fail "the window did not go to the tray again"
"$top/cmake/wine-run.sh" "$prefix" "$program" 'C:\later ä☃.txt' >"$out/later.log" 2>&1 \
    || fail "the later start failed: $(cat "$out/later.log")"
tr -d '\r' <"$out/later.log" | grep -qx 'handed over' || fail "the later start found no window: $(cat "$out/later.log")"
until_true logged "handed: C:\\later ä☃.txt" || fail "the running window got no file: $(cat "$log")"
until_true mapped_as IsViewable || fail "the running window did not come back"
until_true painted || fail "the window that came back was not drawn"
shot 8-back-for-a-later-start

xdotool windowactivate --sync "$window" key Escape
until_true logged 'ended: 2' || fail "Escape did not end the dialog: $(cat "$log")"
echo "messages the window got:"
cat "$log"
echo "desktop check done"

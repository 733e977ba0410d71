#!/usr/bin/env bash
# brindlewick.exe under Wine, driven as a user would on an X desktop with a
# window manager (openbox) and a notification area (trayer): started with
# a file, a password typed, Encode / Decode, the notice, the file as the
# command line makes it and back; a file chosen in the open-file dialog;
# About from the window menu; minimize to the tray and back by a click on
# the icon; a later start handing its file to the window in the tray; a
# drop; the progress window's Cancel leaving a large file whole and the
# keyboard with the window again; Escape, Exit and the close box each
# ending the program. Each step waits for what the program shows or does.
# Screenshots go to the output folder. Exits 77, with the reason, when a
# tool is missing.
#
#   window-check.sh <wine prefix> <brindlewick.exe> <brindlewick-cli.exe> <output folder>
set -euo pipefail
prefix=${1:?wine prefix}
program=${2:?program}
cli=${3:?command line}
out=${4:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
. "$top/tests/support/scratch.sh"
. "$top/tests/support/desktop.sh"
need python3 wine wineserver Xvfb xdpyinfo openbox trayer xdotool xwininfo xprop import convert compare cmp stat cc
[ -f /usr/include/X11/Xlib.h ] || skip "missing the X11 headers (libx11-dev)"
# The progress window's file is large: it goes to memory (tmpfs), not to
# a disk that others share, with room for its temporary file.
room=$(df --output=avail -k /dev/shm 2>/dev/null | tail -1)
[ "${room:-0}" -ge $((7 * 1024 * 1024)) ] || skip "less than 7 GiB free in /dev/shm for the progress window's 3 GiB file"
large_dir=$(mktemp -d /dev/shm/brindlewick-check.XXXXXX)
mkdir -p "$out"
rm -f "$out"/*.png
end_wine() { WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; }
trap 'end_wine; cleanup; rm -rf "$large_dir"' EXIT

start_xvfb 800x600x24 "$out/xvfb.log"
# No key of openbox's own: Alt+Space is the window's, for its system menu.
start_openbox "$out/openbox.log" no-keys
start_trayer "$out/trayer.log"
# Wine's shell, with its notification area, starts on this desktop.
end_wine

# The shown window whose name is exactly name (xdotool's search ignores
# case, and the progress window is "brindlewick"), once there is one.
exact_window() { # name
    local id
    for _ in $(seq 400); do
        for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
        done
        sleep 0.05
    done
    return 1
}
shown_exactly() { for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && return 0; done; return 1; }
wine_run() { "$top/cmake/wine-run.sh" "$prefix" "$@"; }
# A path as the Windows program names it.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
# A screenshot once Wine has drawn everything: two in a row the same.
settled() {
    import -window root "$work/a.png"
    import -window root "$work/b.png"
    [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)" = 0 ]
}
shot() {
    until_true settled || true
    cp "$work/b.png" "$out/$1.png"
    echo "screenshot $out/$1.png"
}

files=$work/files
mkdir "$files"
printf 'The first file, in plain words.\n' >"$files/first.txt"
printf 'A second one, chosen in the open-file dialog.\n' >"$files/second.txt"
printf 'A third, handed over by a later start.\n' >"$files/third.txt"
# Its name outside ASCII: the drop and the window keep it as it is.
fourth='fourth ä☃.txt'
printf 'A fourth, dropped on the window.\n' >"$files/$fourth"
mkdir "$work/kept"
cp "$files"/*.txt "$work/kept/"
printf 'secret\n' >"$work/password"

# What the command line makes of a plain copy with the same password.
expected() { # name
    cp "$work/kept/$1" "$work/expected-$1"
    wine_run "$cli" -q "--password-file=$(winpath "$work/password")" "$(winpath "$work/expected-$1")" \
        >"$out/cli.log" 2>&1 || fail "the command line failed: $(cat "$out/cli.log")"
    echo "$work/expected-$1"
}
# Waits for the transform to finish (the notice), closes the notice.
notice() {
    local ready
    ready=$(shown_window "^OK man, I'm ready\.$") || fail "no notice after Encode / Decode"
    shot "$1"
    xdotool windowactivate --sync "$ready" key Return
    until_true sh -c '! xdotool search --onlyvisible --name "^OK man" | grep -q .' || fail "the notice stayed"
    # The input goes back to the window, not to another program's.
    until_true sh -c '[ "$(xdotool getactivewindow)" = "$1" ]' sh "$window" || fail "the window is not active after the notice"
}
# The password field, at 107, 75 in dialog units: 1.5 pixels each in this
# font. A click there, as the focus may be on the button last pressed.
password() {
    xdotool windowactivate --sync "$window"
    xdotool mousemove --window "$window" 160 113 click 1
    xdotool type --delay 30 secret
}
encode() { # screenshot name of the notice
    password
    xdotool key Return
    notice "$1"
}
start() { # [file]
    wine_run "$program" "$@" >"$out/program.log" 2>&1 &
    running=$!
    pids+=("$running")
    window=$(WAIT_SECONDS=60 shown_window '^Brindlewick$') || fail "no window: $(cat "$out/program.log")"
    until_true sh -c '[ "$(xdotool getactivewindow)" = "$1" ]' sh "$window" || fail "the window is not active"
}
ends() { # what ended it
    WAIT_SECONDS=30 until_true sh -c '! kill -0 "$1"' sh "$running" || fail "$1 did not end the program"
    wait "$running" || true
}
state() { xwininfo -id "$window" | sed -n 's/.*Map State: //p'; }
mapped_as() { [ "$(state)" = "$1" ]; }
# Wine draws a window after the map: a screenshot waits for its face, the
# dialog's grey below the buttons.
painted() {
    local x y w h
    read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
    import -window root "$work/now.png"
    [ "$(convert "$work/now.png" -format "%[hex:p{$((x + w / 2)),$((y + h - 6))}]" info:-)" != 000000 ]
}

# --- Started with a file: Encode, the notice, the file; Decode -----------
start "$(winpath "$files/first.txt")"
until_true painted || fail "the window was not drawn"
shot 1-started-with-a-file
encode 2-notice
cmp -s "$files/first.txt" "$work/kept/first.txt" && fail "Encode left the file as it was"
cmp "$files/first.txt" "$(expected first.txt)" || fail "the window's transform is not the command line's"
encode 3-notice-decoded
cmp "$files/first.txt" "$work/kept/first.txt" || fail "Encode / Decode twice did not give the file back"

# --- Browse Directory: the open-file dialog -------------------------------
xdotool windowactivate --sync "$window" key alt+b
chooser=$(shown_window '^Open$') || fail "no open-file dialog"
shot 4-open-file-dialog
xdotool windowactivate --sync "$chooser" type --delay 20 "$(winpath "$files/second.txt")"
xdotool key Return
until_true sh -c '! xdotool search --onlyvisible --name "^Open$" | grep -q .' || fail "the open-file dialog stayed"
encode 5-notice-chosen-file
cmp "$files/second.txt" "$(expected second.txt)" || fail "the file chosen in the dialog was not the one changed"
cmp "$files/first.txt" "$work/kept/first.txt" || fail "the file chosen before was changed"

# --- About from the window menu -------------------------------------------
shown() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
before=$(shown)
xdotool windowactivate --sync "$window" key alt+space
# The menu: one more of the program's windows.
menu_shown() { [ -n "$(comm -13 <(printf '%s\n' "$before") <(shown))" ]; }
until_true menu_shown || fail "no window menu"
shot 6-window-menu
# Up from the first item is the last, the window's own.
xdotool key Up Return
about=$(shown_window '^About Brindlewick$') || fail "no About box from the window menu"
shot 7-about
xdotool windowactivate --sync "$about" key Return
until_true sh -c '! xdotool search --onlyvisible --name "^About Brindlewick$" | grep -q .' || fail "the About box stayed"

# --- Minimize to the tray, back by a click on the icon --------------------
xdotool windowminimize "$window"
until_true mapped_as IsUnMapped || fail "the minimized window did not go to the tray"
until_true has_wine_tray_icon || fail "no icon in the notification area"
read -r ix iy < <(wine_tray_icon)
shot 8-in-the-tray
xdotool mousemove "$ix" "$iy" click 1
until_true mapped_as IsViewable || fail "a click on the icon did not bring the window back"
until_true painted || fail "the window that came back was not drawn"
# A function, not sh -c: a shell started anew does not have it.
no_wine_tray_icon() { ! has_wine_tray_icon; }
until_true no_wine_tray_icon || fail "the icon stayed in the notification area"
shot 9-back-from-the-tray

# --- A later start hands its file to the window in the tray ---------------
xdotool windowminimize "$window"
until_true mapped_as IsUnMapped || fail "the window did not go to the tray again"
first=$running
wine_run "$program" "$(winpath "$files/third.txt")" >"$out/later.log" 2>&1 || fail "the later start failed: $(cat "$out/later.log")"
until_true mapped_as IsViewable || fail "the later start did not bring the window back"
until_true painted || fail "the window that came back was not drawn"
shot 10-back-for-a-later-start
running=$first
encode 11-notice-handed-file
cmp "$files/third.txt" "$(expected third.txt)" || fail "the handed file was not the one changed"

# --- A drop ---------------------------------------------------------------
# Onto the middle of the window, from a file manager of X's.
cc -o "$work/xdnd-drop" "$here/XdndDrop.c" -lX11 || fail "xdnd-drop.c did not build"
read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
"$work/xdnd-drop" "$window" "$((x + w / 2))" "$((y + h / 3))" "file://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$files/$fourth")" >"$out/drop.log" 2>&1 \
    || fail "no drop: $(cat "$out/drop.log")"
encode 12-notice-dropped-file
cmp "$files/$fourth" "$(expected "$fourth")" || fail "the dropped file was not the one changed"

# --- The progress window's Cancel leaves the file whole -------------------
# Large enough that the transform is still on when Escape comes: the
# window shows after half a second, and Wine transforms about 2 GiB a
# second here.
large=$((3 * 1024 * 1024 * 1024))
head -c "$large" /dev/zero >"$large_dir/large.bin"
wine_run "$program" "$(winpath "$large_dir/large.bin")" >"$out/later.log" 2>&1 || fail "the later start failed: $(cat "$out/later.log")"
password
xdotool key Return
progress=$(exact_window brindlewick) || fail "no progress window"
# At once: the bar moves, so the screen never settles, and Escape must
# come before the end.
import -window root "$out/13-progress.png"
xdotool windowactivate --sync "$progress" key Escape
gone() { ! shown_exactly brindlewick; }
until_true gone || fail "the progress window stayed"
kill -0 "$running" || fail "the program ended instead of cancelling"
xdotool search --onlyvisible --name "^OK man" | grep -q . && fail "a notice after Cancel"
[ "$(stat -c %s "$large_dir/large.bin")" = "$large" ] && cmp -s -n "$large" "$large_dir/large.bin" /dev/zero \
    || fail "Cancel did not leave the file whole"
[ "$(ls "$large_dir")" = large.bin ] || fail "Cancel left a file behind: $(ls "$large_dir")"
rm "$large_dir/large.bin"
shot 14-after-cancel
# The input goes back to the window: it is active again, and what is typed
# reaches the password field, which had the focus for Enter. The same name
# now holds a small file, for Encode to change whole.
until_true sh -c '[ "$(xdotool getactivewindow)" = "$1" ]' sh "$window" || fail "the window is not active after Cancel"
cp "$work/kept/first.txt" "$large_dir/large.bin"
xdotool type --delay 30 secret
xdotool key Return
notice 15-notice-after-cancel
cmp "$large_dir/large.bin" "$(expected first.txt)" || fail "what was typed after Cancel did not reach the password field"
rm "$large_dir/large.bin"

# --- Escape, Exit and the close box end the program -----------------------
kill -0 "$running" || fail "the program ended before Escape"
xdotool windowactivate --sync "$window" key Escape
ends Escape
start
xdotool key alt+x
ends Exit
start
read -r x y w < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } END { print x, y, w }')
# openbox's close button, at the right of the title bar above the window.
xdotool mousemove "$((x + w - 11))" "$((y - 11))" click 1
ends "the close box"
echo "window check done"

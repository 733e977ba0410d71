#!/usr/bin/env bash
# The windows at the desktop's font size, on a real X11 desktop: Xvfb with
# openbox, the desktop font set through qt6ct (its Qt platform theme) to 9
# and to 16 points, and 9 points at QT_SCALE_FACTOR=2. For each: the main
# window with a file chosen, the About box and the completion notice, as
# screenshots in the output folder to look at (nothing cut, nothing
# overlapping). Checked: each comes up, and the main window grows with the
# font and with the scale. Exits 77, with the reason, when a tool or qt6ct
# is missing.
#
#   tests/system/desktop-font-check.sh <build folder> [output folder]
set -euo pipefail

build=${1:?build folder}
out=${2:-$build/desktop-font-check}
program=$build/ui/brindlewick
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 2; }
. "$(dirname "$0")/../support/scratch.sh"
. "$(dirname "$0")/../support/desktop.sh"
need Xvfb xdpyinfo xprop openbox xdotool import
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
[ -e "$plugins/platformthemes/libqt6ct.so" ] || skip "no qt6ct platform theme (package qt6ct)"
mkdir -p "$out" "$work/runtime"
chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=qt6ct HOME=$work XDG_RUNTIME_DIR=$work/runtime

start_xvfb 1280x1024x24 "$out/xvfb.log"
start_openbox "$out/openbox.log"

shot() { import -window root "$out/$1.png"; echo "screenshot $out/$1.png"; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
active_other_than() { local id; id=$(xdotool getactivewindow 2>/dev/null) && [ -n "$id" ] && [ "$id" != "$1" ]; }

run() { # name points scale
    local name=$1 points=$2 scale=$3
    export XDG_CONFIG_HOME=$work/$name QT_SCALE_FACTOR=$scale
    mkdir -p "$XDG_CONFIG_HOME/qt6ct" "$work/files"
    printf 'letter\n' >"$work/files/to the bank.txt"
    cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<CONF
[Appearance]
style=Fusion
[Fonts]
general="DejaVu Sans,$points,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
fixed="DejaVu Sans Mono,$points,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
CONF
    printf '[Settings]\nPath=%s\nCucc=to the bank.txt\n' "$work/files/to the bank.txt" \
        >"$XDG_CONFIG_HOME/brindlewick.INI"
    "$program" >"$out/$name.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    local window
    window=$(shown_window '^Brindlewick$') || fail "$name: no main window: $(cat "$out/$name.log")"
    xdotool windowactivate --sync "$window"
    until_true active_is "$window" || fail "$name: the main window is not active"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "$name: the main window is ${WIDTH}x$HEIGHT"
    printf '%s %s %s\n' "$name" "$WIDTH" "$HEIGHT" >>"$work/sizes"
    shot "$name-main-window"
    # The window menu's About item; its box is active once it is up.
    xdotool key shift+F10 key a
    until_true active_other_than "$window" || fail "$name: no About box"
    shot "$name-about-box"
    xdotool key Return
    until_true active_is "$window" || fail "$name: the About box did not close"
    xdotool type --delay 20 secret
    xdotool key Return
    until_true active_other_than "$window" || fail "$name: no notice"
    shot "$name-notice"
    xdotool key Return
    until_true active_is "$window" || fail "$name: the notice did not close"
    xdotool key Escape
    until_true sh -c '! kill -0 "$1"' sh "$pid" || fail "$name: Escape did not end the program"
}

run font-9 9 1
run font-16 16 1
run font-9-scale-2 9 2

size() { awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$work/sizes"; }
[ "$(size font-16 2)" -gt "$(size font-9 2)" ] && [ "$(size font-16 3)" -gt "$(size font-9 3)" ] \
    || fail "the main window did not grow with the font: $(cat "$work/sizes")"
[ "$(size font-9-scale-2 2)" -ge $(($(size font-9 2) * 19 / 10)) ] \
    || fail "the main window did not grow with the scale: $(cat "$work/sizes")"
echo "desktop font check done"

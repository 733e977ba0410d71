#!/usr/bin/env bash
# A manual check of the windows at the desktop's font size, on a real X11
# desktop: Xvfb with openbox, the desktop font set through qt6ct (its Qt
# platform theme) to 9 and to 16 points, and 9 points at QT_SCALE_FACTOR=2.
# For each: the main window with a file chosen, the About box and the
# completion notice. Screenshots go to the output folder; look at them:
# nothing cut, nothing overlapping.
#
#   tests/system/desktop-font-check.sh <build folder> [output folder]
#
# Needs: xvfb xdotool imagemagick openbox qt6ct.
set -euo pipefail

build=${1:?build folder}
out=${2:-$build/desktop-font-check}
program=$build/ui/brindlewick
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 2; }
for tool in Xvfb openbox xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
mkdir -p "$out"
. "$(dirname "$0")/../support/scratch.sh"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 >"$out/xvfb.log" 2>&1 & pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=qt6ct
sleep 1
openbox >"$out/openbox.log" 2>&1 & pids+=($!)
sleep 1

shot() { import -window root "$out/$1.png"; echo "screenshot $out/$1.png"; }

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
    local window=
    for _ in $(seq 50); do
        window=$(xdotool search --name '^Brindlewick$' 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || fail "$name: no main window"
    xdotool windowactivate --sync "$window" sleep 1
    shot "$name-main-window"
    xdotool key shift+F10 sleep 0.6 key a sleep 1
    shot "$name-about-box"
    xdotool key Return sleep 0.6
    xdotool windowactivate --sync "$window" type --delay 20 secret
    xdotool key Return sleep 1
    shot "$name-notice"
    xdotool key Return sleep 0.5
    xdotool windowactivate --sync "$window" key Escape sleep 0.5
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

run font-9 9 1
run font-16 16 1
run font-9-scale-2 9 2
echo "desktop font check done"

#!/usr/bin/env bash
# The real program minimized while its About box is open, on a real X11
# desktop (Xvfb, openbox) with a notification area (trayer) and without
# one: there must be a way back. With the area, both windows go and the
# icon shows; a click on it brings back the window and the About box on
# top of it, with the input. Without one, the window is not left
# minimized: the About box is on the screen again, with the input.
# Screenshots stay in the output folder to look at. Exits 77, with the
# reason, when something it needs is not installed.
#
#   tests/system/minimize-with-box-check.sh <program> [output folder]
set -euo pipefail

program=${1:?program}
out=${2:-$(dirname "$program")/minimize-with-box-check}
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb openbox trayer xdotool xprop xwininfo xev import; do
    command -v "$tool" >/dev/null || skip "missing $tool (packages xvfb openbox trayer xdotool x11-utils imagemagick)"
done
mkdir -p "$out"
. "$(dirname "$0")/../support/scratch.sh"
# What the screen and the program showed, for a failure.
fail() {
    echo "FAILED: $*" >&2
    [ -z "${DISPLAY:-}" ] || import -window root "$out/failed.png" 2>/dev/null || true
    cat "$out"/*-program.log >&2 2>/dev/null || true
    exit 1
}
# The icon goes through the XEmbed area on the display, not a session bus.
unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORMTHEME
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8

# Waits up to ten seconds for a command to succeed.
until_() {
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    return 1
}
mapped() { [ "$(xwininfo -id "$1" 2>/dev/null | sed -n 's/.*Map State: //p')" = IsViewable ]; }
unmapped() { ! mapped "$1"; }
# On the screen in the window manager's frame.
framed() {
    local frame
    frame=$(xwininfo -children -id "$1" 2>/dev/null | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\) (has no name).*/\1/p')
    [ -n "$frame" ] && mapped "$1" && mapped "$frame"
}
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# The program's icon: its window (named as the program) docked in trayer's
# panel, at the top left of its slot there; prints its middle.
icon() {
    xwininfo -root -tree 2>/dev/null \
        | sed -n 's/.*"brindlewick": ("brindlewick" "brindlewick")  \([0-9]*\)x\([0-9]*\)+0+0  +\([0-9]*\)+\([0-9]*\).*/\3 \4 \1 \2/p' \
        | awk '$3 > 1 && !found { print $1 + int($3 / 2), $2 + int($4 / 2); found = 1 } END { exit !found }'
}
no_icon() { ! icon >/dev/null; }
# The open window menu: a popup, so a window of the screen's own, named as
# the program (the main window is in openbox's frame).
window_menu() {
    local w
    for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "brindlewick": ("brindlewick" "brindlewick").*/\1/p'); do
        mapped "$w" && return 0
    done
    return 1
}
shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# trayer's panel on the screen: it takes the notification area before it
# shows.
ended() { ! kill -0 "$1" 2>/dev/null; }
# What happened to the main window, from the X events on it, which keep
# their order and are never lost. A minimize is the window manager
# unmapping the window, a restore mapping it again. The WM_STATE itself is
# only read where it stays: a spy that reads it on each change notice can
# read it late, and a window put back at once then reads Normal twice.
state_now() { xprop -id "$main" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
# A mark of the check's own set on the window until the spy reports it:
# the spy is listening.
listening() {
    xprop -id "$main" -f _BRINDLEWICK_CHECK 8s -set _BRINDLEWICK_CHECK listening
    grep -q '(_BRINDLEWICK_CHECK)' "$events"
}
# The maps and unmaps, in order, as words.
maps() { sed -n 's/^\(Unmap\|Map\)Notify event, .*synthetic NO.*/\1/p' "$events" | tr '\n' ' '; }
iconified() { [[ " $(maps)" == *" Unmap "* ]]; }
back_to_normal() { [[ " $(maps)" == *" Unmap "*"Map "* ]] && [ "$(state_now)" = Normal ]; }

run() { # case: tray or none
    local case=$1
    local own=()
    # A display number no other server has: Xvfb picks it and says which.
    # Never reset when its last client (a probe) leaves: a client connecting
    # meanwhile would be turned away.
    Xvfb -displayfd 3 -noreset -screen 0 800x600x24 3>"$work/$case-display" >"$out/$case-xvfb.log" 2>&1 &
    own+=($!) && pids+=($!)
    until_ grep -q . "$work/$case-display" || fail "$case: Xvfb did not start"
    export DISPLAY=:$(head -1 "$work/$case-display")
    until_ xdotool getmouselocation >/dev/null 2>&1 || fail "$case: Xvfb did not start"
    openbox >"$out/$case-openbox.log" 2>&1 &
    own+=($!) && pids+=($!)
    until_ wm_running || fail "$case: openbox did not start"
    if [ "$case" = tray ]; then
        trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 \
            --transparent false --tint 0x808080 >"$out/$case-trayer.log" 2>&1 &
        own+=($!) && pids+=($!)
        until_ shown '^panel$' || fail "no notification area"
    fi
    export XDG_CONFIG_HOME=$work/config-$case XDG_RUNTIME_DIR=$work/runtime-$case HOME=$work/home-$case
    mkdir -p "$XDG_CONFIG_HOME" "$HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"

    "$program" >"$out/$case-program.log" 2>&1 &
    local pid=$!
    own+=("$pid") && pids+=("$pid")
    local main
    main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Brindlewick$' | head -1) \
        || fail "$case: no main window"
    xdotool windowactivate --sync "$main"
    until_ active_is "$main" || fail "$case: the main window did not take the input"
    # The window menu, then its About item.
    xdotool key shift+F10
    until_ window_menu \
        || fail "$case: Shift+F10 did not open the window menu"
    xdotool key a
    until_ shown '^About Brindlewick$' \
        || fail "$case: the window menu did not open the About box"
    local about
    about=$(xdotool search --onlyvisible --name '^About Brindlewick$' | head -1)
    until_ active_is "$about" || fail "$case: no About box with the input"

    [ "$(state_now)" = Normal ] || fail "$case: the main window's WM_STATE is not Normal"
    events=$out/$case-events.log
    xev -id "$main" -event structure -event property >"$events" 2>&1 &
    local watch=$!
    pids+=("$watch")
    until_ listening || fail "$case: the event spy on the main window reported nothing"
    xdotool windowminimize "$main"
    until_ iconified || fail "$case: the window manager did not minimize the window"

    if [ "$case" = tray ]; then
        local xy
        until_ icon >/dev/null || { import -window root "$out/$case-no-icon.png"; fail "minimized with the About box open: no icon in the notification area"; }
        until_ unmapped "$main" || fail "the window is still on the screen beside its icon"
        until_ unmapped "$about" || fail "the About box is still on the screen beside the icon"
        import -window root "$out/$case-1-in-the-tray.png"
        xy=$(icon)
        # shellcheck disable=SC2086
        xdotool mousemove $xy click 1
        until_ mapped "$main" || fail "a click on the icon did not bring the window back"
        until_ back_to_normal || fail "the window came back minimized"
        until_ no_icon || fail "the icon stayed after the click"
    else
        until_ back_to_normal || { import -window root "$out/$case-minimized.png"; fail "minimized with the About box open and no notification area: the window stays minimized with no way back"; }
        until_ mapped "$main" || fail "the window is not on the screen"
    fi
    until_ mapped "$about" || fail "$case: the About box did not come back"
    until_ active_is "$about" || fail "$case: the About box is back without the input (active: $(xdotool getactivewindow))"
    until_ framed "$main" && until_ framed "$about" || fail "$case: the window manager did not show them again"
    import -window root "$out/$case-2-back.png"
    echo "ok: $case: minimized with the About box open, the window and the box come back, the box with the input"

    # The About box still answers, and the program still ends.
    xdotool key Return
    until_ unmapped "$about" || fail "$case: Return did not close the About box"
    xdotool windowactivate --sync "$main"
    until_ active_is "$main" || fail "$case: the main window did not take the input"
    xdotool key Escape
    until_ ended "$pid" || fail "$case: Escape did not end the program"
    for p in "${own[@]}" "$watch"; do kill "$p" 2>/dev/null || true; done
    for p in "${own[@]}" "$watch"; do wait "$p" 2>/dev/null || true; done
}

run tray
run none
echo "minimize with a box check done"

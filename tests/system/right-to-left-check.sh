#!/usr/bin/env bash
# The program's windows in Arabic and Hebrew on a real X11 desktop (Xvfb,
# openbox): screenshots of the main window with a path chosen, its window
# menu, the About box and the notice under LANG=ar_EG.UTF-8 and he_IL.UTF-8
# must be, pixel for pixel, those taken in English: the texts left to right,
# the path's slashes and the menu's "..." in place, the shortcut on the
# right. The program's own texts stay English (BRINDLEWICK_LOCALEDIR names
# an empty folder), so that what is compared is the layout's direction,
# which Qt's texts in the language decide; its translations are tested by
# tests/cli/translations-check.sh and tests/ui/TranslationTest.cpp. The
# screenshots stay in the output folder to look at.
# Exits 77, with the reason, when something it needs is not installed.
#
#   tests/system/right-to-left-check.sh <program> [output folder]
set -euo pipefail

program=${1:?program}
out=${2:-$(dirname "$program")/right-to-left-check}
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb openbox xdotool xprop import compare localedef; do
    command -v "$tool" >/dev/null || skip "missing $tool (packages xvfb openbox xdotool x11-utils imagemagick locales)"
done
[ -e /usr/share/qt6/translations/qtbase_ar.qm ] || skip "no Qt translations (package qt6-translations-l10n)"
mkdir -p "$out"
. "$(dirname "$0")/../support/scratch.sh"

# The locales, made here when the system has not generated them.
mkdir -p "$work/locale"
for l in ar_EG he_IL; do
    localedef -i "$l" -f UTF-8 "$work/locale/$l.UTF-8" 2>/dev/null || echo "note: no $l.UTF-8 from localedef"
done
export LOCPATH=$work/locale
mkdir -p "$work/no-catalogues"
export BRINDLEWICK_LOCALEDIR=$work/no-catalogues

display=:$((200 + RANDOM % 100))
# Never reset when the probe below leaves: openbox connecting meanwhile
# would be turned away.
Xvfb "$display" -noreset -screen 0 1024x768x24 >"$out/xvfb.log" 2>&1 & pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME LC_ALL LC_MESSAGES LANGUAGE
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$out/openbox.log" 2>&1 & pids+=($!)
# The window manager is up once it has named its check window.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start: $(cat "$out/openbox.log")"

mkdir -p "$work/home/user/docs"
printf 'letter\n' >"$work/home/user/docs/p1.bin"

active() { # waits for a new active window other than $1
    local id=
    for _ in $(seq 50); do
        id=$(xdotool getactivewindow 2>/dev/null || true)
        [ -n "$id" ] && [ "$id" != "${1:-}" ] && { echo "$id"; return; }
        sleep 0.1
    done
    return 1
}

# The open window menu: a popup, so a window of the screen's own, named as
# the program (the main window is in openbox's frame).
window_menu() {
    local w
    for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "brindlewick": ("brindlewick" "brindlewick").*/\1/p'); do
        xwininfo -id "$w" | grep -q 'Map State: IsViewable' && { echo "$w"; return 0; }
    done
    return 1
}

shots() { # language
    local lang=$1
    export LANG=$lang XDG_CONFIG_HOME=$work/config-$lang XDG_RUNTIME_DIR=$work/runtime-$lang
    mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    printf '[Settings]\nPath=%s\nCucc=p1.bin\n' "$work/home/user/docs/p1.bin" >"$XDG_CONFIG_HOME/brindlewick.INI"
    "$program" >"$out/$lang.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    local main=
    for _ in $(seq 50); do
        main=$(xdotool search --onlyvisible --name '^Brindlewick$' 2>/dev/null | head -1) && [ -n "$main" ] && break
        sleep 0.2
    done
    [ -n "$main" ] || fail "$lang: no main window"
    xdotool windowactivate --sync "$main" sleep 0.5
    # The focus on "Exit": a blinking cursor would make the shots differ.
    xdotool key Tab sleep 0.5
    import -window "$main" "$out/$lang-main-window.png"
    local menu=
    xdotool key shift+F10
    for _ in $(seq 50); do
        menu=$(window_menu) && [ -n "$menu" ] && break
        sleep 0.1
    done
    [ -n "$menu" ] || fail "$lang: Shift+F10 opened no window menu"
    sleep 0.5
    import -window "$menu" "$out/$lang-window-menu.png"
    xdotool key a
    local about
    about=$(active "$main") || fail "$lang: no About box"
    sleep 0.5
    import -window "$about" "$out/$lang-about-box.png"
    xdotool key Return sleep 0.5
    xdotool windowactivate --sync "$main" key Tab type --delay 20 secret
    xdotool key Return
    local notice
    notice=$(active "$main") || fail "$lang: no notice"
    sleep 0.5
    import -window "$notice" "$out/$lang-notice.png"
    xdotool key Return sleep 0.5
    xdotool windowactivate --sync "$main" key Escape
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

shots C.UTF-8
for lang in ar_EG.UTF-8 he_IL.UTF-8; do
    shots "$lang"
    grep -v '^$' "$out/$lang.log" || true
    for window in main-window window-menu about-box notice; do
        differ=$(compare -metric AE "$out/C.UTF-8-$window.png" "$out/$lang-$window.png" null: 2>&1 || true)
        [ "$differ" = 0 ] || fail "$lang: the $window differs from the English one in $differ pixels ($out/$lang-$window.png)"
        echo "ok: $lang: the $window is as in English"
    done
done
echo "right-to-left check done"

#!/usr/bin/env bash
# Only typed text reaches the real window's password field, on a real X11
# desktop (Xvfb, openbox), with keys sent through XTEST as a keyboard sends
# them:
#  1. a password typed with Alt and Super chords of letters that are no
#     access key in between, then Alt+E (the access key of "Encode /
#     Decode"): the file must be what brindlewick-cli makes of it with the
#     password as typed, without the chords' letters;
#  2. a paste of text with a line break (refused whole) and of plain text
#     (taken) in the middle of a typed password, Alt+E again: again the
#     command line's result of the password typed and pasted;
#  3. Alt+X (the access key of "Exit") ends the program.
# The password never shows: only the files are compared. Exits 77, with the
# reason, when something it needs is not installed.
#
#   tests/system/password-field-check.sh <program> <brindlewick-cli>
set -euo pipefail

program=${1:?program}
cli=${2:?brindlewick-cli}
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb openbox xdotool xprop xclip setsid cmp; do
    command -v "$tool" >/dev/null || skip "missing $tool (packages xvfb openbox xdotool x11-utils xclip util-linux)"
done
. "$(dirname "$0")/../support/scratch.sh"

# Xvfb picks a free display and writes its number once it takes clients.
# Never reset (when its last client leaves), which would turn away a client
# connecting meanwhile.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME
openbox >"$work/openbox.log" 2>&1 & pids+=($!)
# The window manager is up once it has named its check window.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start: $(cat "$work/openbox.log")"
export LC_ALL=C.UTF-8 HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
# The leak check cannot tell a program ended from outside from a leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

mkdir "$work/files"
file=$work/files/notes.txt
copy=$work/files/copy.txt
head -c 3000 /dev/urandom >"$file"
cp "$file" "$copy"
plain=$work/plain.txt
cp "$file" "$plain"

# The command line's result of a password on the copy, read from a file on
# standard input: no controlling terminal, so that nothing asks on one.
cli_with() { # password
    printf '%s\n' "$1" >"$work/password"
    setsid -w "$cli" "$copy" <"$work/password" >"$work/cli.log" 2>&1 || fail "brindlewick-cli: $(cat "$work/cli.log")"
    rm -f "$work/password"
}

# Waits for a new active window other than $1.
active() {
    local id=
    for _ in $(seq 100); do
        id=$(xdotool getactivewindow 2>/dev/null || true)
        [ -n "$id" ] && [ "$id" != "${1:-}" ] && { echo "$id"; return; }
        sleep 0.1
    done
    return 1
}

# The clipboard holds text, served by xclip until the next one takes over.
clipboard() { # text
    printf '%s' "$1" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        [ "$(xclip -selection clipboard -o 2>/dev/null | od -An -c)" = "$(printf '%s' "$1" | od -An -c)" ] && return
        sleep 0.1
    done
    fail "xclip did not take the clipboard"
}

# Alt+E, then the notice's OK: the transform has run once the notice is up.
encode() { # phase
    xdotool key alt+e
    local notice
    notice=$(active "$main") || fail "$1: Alt+E showed no notice: $(cat "$work/program.log")"
    xdotool windowactivate --sync "$notice" key Return
    for _ in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ] && return
        sleep 0.1
    done
    fail "$1: the main window did not come back after the notice"
}

"$program" "$file" >"$work/program.log" 2>&1 &
pid=$!
pids+=("$pid")
main=
for _ in $(seq 100); do
    main=$(xdotool search --onlyvisible --name '^Brindlewick$' 2>/dev/null | head -1) && [ -n "$main" ] && break
    sleep 0.2
done
[ -n "$main" ] || fail "no main window: $(cat "$work/program.log")"
# The focus starts in the password field.
xdotool windowactivate --sync "$main" sleep 0.5

# 1. Chords of letters in no button's text, and of access keys' letters with
# Super, between typed letters.
xdotool type --delay 30 sec
xdotool key --delay 30 alt+q alt+z alt+k super+q super+b super+x ctrl+alt+j
xdotool type --delay 30 ret
encode "chords"
cmp -s "$file" "$plain" && fail "chords: Alt+E left the file as it was"
cli_with secret
cmp -s "$file" "$copy" || fail "chords: the window's key is not that of the password typed"
echo "ok: Alt and Super chords typed nothing; Alt+E encoded with the password typed"

# 2. A paste with a line break is refused, a plain one taken.
xdotool type --delay 30 sec
clipboard $'xyz\n'
xdotool key ctrl+v
clipboard $'x\r\ny'
xdotool key shift+Insert
xdotool type --delay 30 ret
clipboard 42
xdotool key ctrl+v
encode "paste"
cli_with secret42
cmp -s "$file" "$copy" || fail "paste: the window's key is not that of the password typed and pasted"
echo "ok: pastes with a line break were refused, a plain paste taken"

# 3. Alt+X is "Exit".
xdotool windowactivate --sync "$main" key alt+x
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Alt+X did not end the program"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/program.log")"
echo "ok: Alt+X ended the program"
echo "password field check done"

#!/usr/bin/env bash
# The window program whose X server dies in the middle of a transform: Qt
# ends the process through exit(1) from the events the progress takes
# between buffers, where no stack unwinds. It must still leave the file
# whole and neither its temporary file nor the run's lock beside the file.
# A real program on a private Xvfb, which is killed once the temporary
# file is being written. Exits 77, with the reason, when Xvfb or xdotool
# is missing.
#
#   tests/system/display-gone-check.sh <program> <work folder>
set -euo pipefail

program=${1:?program}
parent=${2:?work folder}

. "$(dirname "$0")/../support/scratch.sh"
. "$(dirname "$0")/../support/desktop.sh"
need Xvfb xdpyinfo xdotool cmp

# On disk, in the build tree, where the transform takes long enough to be
# caught.
files=$(mktemp -d "$parent/display-gone.XXXXXX")
pid=
watchdog=
end_all() {
    [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
    [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null || true
    rm -rf "$files"
    cleanup
}
trap end_all EXIT

mkdir -m 700 "$work/runtime" "$work/config"
export HOME=$work XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
# The leak check cannot tell a process ended mid-way from a leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# Random first and last MiB, a hole between: quick to make, and the
# temporary file is written in full.
file=$files/large.bin
lock=$files/.large.bin.brindlewick-lock
head -c 1M /dev/urandom >"$file"
truncate -s 1023M "$file"
head -c 1M /dev/urandom >>"$file"
before=$(stat -c '%i %s %Y' "$file")
cp --sparse=always "$file" "$work/original.bin"

start_xvfb 800x600x24 "$work/xvfb.log"
"$program" "$file" >"$work/program.log" 2>&1 &
pid=$!
window=$(shown_window '^Brindlewick$') || fail "no main window: $(cat "$work/program.log")"
# Without a window manager the new window has the focus, and in it the
# password field; Enter is Encode / Decode.
xdotool windowfocus --sync "$window"
xdotool type --delay 30 secret
xdotool key Return

temp=
for _ in $(seq 400); do
    temp=$(find "$files" -name 'NetTemp.dat*' -size +1M -print -quit)
    [ -n "$temp" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before the display went: $(cat "$work/program.log")"
    sleep 0.025
done
[ -n "$temp" ] || fail "no temporary file was written"
[ -e "$lock" ] || [ -L "$lock" ] || fail "no lock beside the file during the transform"

kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
# A program that hangs instead of ending is ended here, and fails below.
(sleep 60 && kill -KILL "$pid") >/dev/null 2>&1 &
watchdog=$!
status=0
wait "$pid" || status=$?
pid=
kill "$watchdog" 2>/dev/null || true
watchdog=

[ "$status" -eq 1 ] || fail "exit status $status, not exit()'s 1: $(cat "$work/program.log")"
left=$(find "$files" -mindepth 1 ! -name large.bin)
[ -z "$left" ] || fail "left behind: $left ($(cat "$work/program.log"))"
[ "$(stat -c '%i %s %Y' "$file")" = "$before" ] || fail "the file was replaced or changed"
cmp -s "$work/original.bin" "$file" || fail "the file's contents changed"
echo "ok: the display gone during the transform ended the program through exit() and left the file whole, no temporary file and no lock"

#!/usr/bin/env bash
# The window program as a client of a real X session manager (xsm) whose
# session ends: idle, the program ends; in the middle of a transform, the
# transform stops at its next turn, the file stays byte for byte what it
# was, neither the temporary file nor the run's lock is left, and the
# program ends, so that the log-out does not hang on it. xsm's shutdown is
# asked for by SIGTERM, its remote shutdown (no interaction, so nothing
# waits on a user). Exits 77, with the reason, when a tool is missing.
#
#   tests/system/session-end-check.sh <program> <work folder>
set -euo pipefail
program=${1:?program}
parent=${2:?work folder}

source "$(dirname "$0")/../support/scratch.sh"
source "$(dirname "$0")/../support/desktop.sh"
need Xvfb xdpyinfo xdotool xsm

# In the build tree, on disk, where the transform takes long enough to be
# caught.
rm -rf "$work"
work=$(mktemp -d "$parent/session-end.XXXXXX")
export HOME=$work XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
mkdir -m 700 "$work/runtime" "$work/config"
# The program ends by exit() in the middle of a transform, and the system's
# D-Bus library keeps a buffer to the end: the leak check cannot tell
# either from a leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
start_xvfb 800x600x24 "$work/xvfb.log"

files=$work/files
mkdir "$files"
file=$files/large.bin
lock=$files/.large.bin.brindlewick-lock

# A new session of a manager of its own, empty but for one command that
# hands the session's address to this script.
session=0
start_session() {
    session=$((session + 1))
    rm -rf "$work"/.xsm* "$work"/.XSM* "$work"/.SM* "$work/sm"
    printf '%s\n' 'sh -c "printf %s \"\$SESSION_MANAGER\" >\"\$HOME/sm.new\" && mv \"\$HOME/sm.new\" \"\$HOME/sm\""' \
        >"$work/.xsmstartup"
    xsm >"$work/xsm$session.log" 2>&1 &
    xsm_pid=$!
    pids+=($!)
    until_true test -s "$work/sm" || fail "xsm gave no session address: $(cat "$work/xsm$session.log")"
    SESSION_MANAGER=$(cat "$work/sm")
    export SESSION_MANAGER
}

# The program's window, once it shows; start_program file log
start_program() {
    "$program" "$1" >"$2" 2>&1 &
    pid=$!
    pids+=($!)
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Brindlewick$' | head -1) \
        || fail "no main window: $(cat "$2")"
}

# Whether the process has ended, for until_true.
ended() { ! kill -0 "$1" 2>/dev/null; }

# xsm's shutdown; then the program and xsm must be gone within a bound.
end_session() { # what
    kill -TERM "$xsm_pid"
    WAIT_SECONDS=30 until_true ended "$pid" \
        || fail "$1: the program still runs 30 s after the session's end: $(cat "$work/program.log")"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$1: the program ended with status $status: $(cat "$work/program.log")"
    WAIT_SECONDS=30 until_true ended "$xsm_pid" || fail "$1: xsm still waits 30 s after its shutdown"
}

# Idle: the session's end ends the program.
head -c 4096 /dev/urandom >"$file"
start_session
start_program "$file" "$work/program.log"
end_session idle
echo "ok: idle, the session's end ended the program"

# During a transform. Random first and last MiB, a hole between (quick to
# make; the temporary file is written in full).
head -c 1M /dev/urandom >"$file"
truncate -s 1023M "$file"
head -c 1M /dev/urandom >>"$file"
before=$(stat -c '%i %s %Y' "$file")
cp --sparse=always "$file" "$work/original.bin"
start_session
start_program "$file" "$work/program.log"
# Without a window manager the new window has the focus, and in it the
# password field.
xdotool windowfocus --sync "$window"
xdotool type --delay 30 secret
xdotool key Return
temp_written() { [ -n "$(find "$files" -name 'NetTemp.dat*' -size +1M -print -quit)" ] || ! kill -0 "$pid"; }
until_true temp_written || fail "no temporary file was written"
kill -0 "$pid" 2>/dev/null || fail "the program ended before the session did: $(cat "$work/program.log")"
end_session "during a transform"
left=$(find "$files" -name 'NetTemp.dat*')
[ -z "$left" ] || fail "the session's end left $left"
[ ! -e "$lock" ] && [ ! -L "$lock" ] || fail "the session's end left the lock $lock"
[ "$(stat -c '%i %s %Y' "$file")" = "$before" ] || fail "the file was replaced or changed"
cmp -s "$file" "$work/original.bin" || fail "the file's contents changed"
echo "ok: the session's end during a transform stopped it, left the file whole, no temporary file and no lock, and ended the program"

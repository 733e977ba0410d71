#!/usr/bin/env bash
# The window program ended by SIGTERM or SIGHUP (as a session does at
# log-out) in the middle of a transform leaves no temporary file and the
# file untouched. A real program on a private X display: the password is
# typed and Enter pressed through XTEST, the signal comes once the
# temporary file is being written. Exits 77, with the reason, when Xvfb or
# xdotool is missing.
#
# Then SIGTERM sent to one of Qt's own threads (tgkill), not the main one,
# while the main thread is inside the creation of the temporary file (held
# there by strace): that thread must pass it on to the main thread, which
# ends the program once the file is undone, leaving no temporary file. Skipped, with the
# reason, without strace or python3.
#
#   tests/system/end-signal-check.sh <program> <work folder>
set -euo pipefail

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

if [ "${1:-}" != --inner ]; then
    for tool in xvfb-run Xvfb xdotool; do
        command -v "$tool" >/dev/null || skip "missing $tool (packages xvfb, xdotool)"
    done
    exec xvfb-run -a -s "-noreset -screen 0 800x600x24" bash "$0" --inner "$@"
fi
shift
program=${1:?program}
parent=${2:?work folder}

work=$(mktemp -d "$parent/end-signal.XXXXXX")
pid=
cleanup() {
    [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime" "$work/config"
export HOME=$work XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
# The leak check cannot tell a program ended by a signal from a leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# A large file, so that the transform is still writing when the signal
# comes: random first and last MiB, a hole between (quick to make, read as
# zeros; the temporary file is written in full).
mkdir "$work/files"
file=$work/files/large.bin
head -c 1M /dev/urandom >"$file"
truncate -s 1023M "$file"
head -c 1M /dev/urandom >>"$file"

for signal in TERM HUP; do
    before=$(stat -c '%i %s %Y' "$file")
    sum=$(head -c 1M "$file" | md5sum)
    tail=$(tail -c 1M "$file" | md5sum)

    "$program" "$file" >"$work/program.log" 2>&1 &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Brindlewick$' | head -1) \
        || fail "no main window: $(cat "$work/program.log")"
    # Without a window manager the new window has the focus, and in it the
    # password field.
    xdotool windowfocus --sync "$window"
    xdotool type --delay 30 secret
    xdotool key Return
    temp=
    for _ in $(seq 400); do
        temp=$(find "$work/files" -name 'NetTemp.dat*' -size +1M -print -quit)
        [ -n "$temp" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended before the signal: $(cat "$work/program.log")"
        sleep 0.025
    done
    [ -n "$temp" ] || fail "no temporary file was written"
    kill "-$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: exit status $status, not the signal's"
    left=$(find "$work/files" -name 'NetTemp.dat*')
    [ -z "$left" ] || fail "SIG$signal left $left"
    [ "$(stat -c '%i %s %Y' "$file")" = "$before" ] || fail "SIG$signal: the file was replaced or changed"
    [ "$(head -c 1M "$file" | md5sum)" = "$sum" ] && [ "$(tail -c 1M "$file" | md5sum)" = "$tail" ] \
        || fail "SIG$signal: the file's contents changed"
    echo "ok: SIG$signal during the transform ended the program and left no temporary file"
done

# A thread of the program other than the main one, as tgkill needs it.
other_thread() {
    local task
    for task in /proc/"$1"/task/*; do
        task=${task##*/}
        [ "$task" = "$1" ] || { echo "$task"; return; }
    done
}

command -v strace >/dev/null || { echo "SKIPPED: SIGTERM to another thread: strace is not installed"; exit 0; }
command -v python3 >/dev/null || { echo "SKIPPED: SIGTERM to another thread: python3 is not installed"; exit 0; }
strace -qq -o /dev/null /bin/true 2>/dev/null \
    || { echo "SKIPPED: SIGTERM to another thread: strace cannot trace here"; exit 0; }
before=$(stat -c '%i %s %Y' "$file")
files=$(realpath "$work/files")
# The temporary file's create returns three seconds late.
strace -f -qq -o /dev/null -P "$files/NetTemp.dat" -e trace=openat -e inject=openat:delay_exit=3000000 \
    "$program" "$file" >"$work/program.log" 2>&1 &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Brindlewick$' | head -1) \
    || fail "no main window under strace: $(cat "$work/program.log")"
xdotool windowfocus --sync "$window"
xdotool type --delay 30 secret
xdotool key Return
for _ in $(seq 200); do
    [ -e "$files/NetTemp.dat" ] && break
    sleep 0.01
done
[ -e "$files/NetTemp.dat" ] || fail "no temporary file was created"
program_pid=$(pgrep -P "$pid" | head -1)
thread=$(other_thread "$program_pid")
[ -n "$thread" ] || fail "the program has no thread but the main one"
python3 -c 'import ctypes, sys; sys.exit(ctypes.CDLL(None).tgkill(*map(int, sys.argv[1:])))' \
    "$program_pid" "$thread" 15 || fail "tgkill failed"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq $((128 + 15)) ] || fail "SIGTERM to thread $thread: exit status $status, not the signal's"
left=$(find "$work/files" -name 'NetTemp.dat*')
[ -z "$left" ] || fail "SIGTERM to thread $thread left $left"
[ "$(stat -c '%i %s %Y' "$file")" = "$before" ] || fail "SIGTERM to thread $thread: the file was replaced or changed"
echo "ok: SIGTERM to thread $thread, not the main one, during the create ended the program and left no temporary file"

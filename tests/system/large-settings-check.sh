#!/usr/bin/env bash
# The window program with a settings file of 3 GiB (sparse: a few lines,
# then a hole) where it looks for its own: it comes up without reading it,
# says once on standard error that it is too large, ends on SIGTERM with
# the signal's status, and leaves the file as it was (size, allocated
# blocks, inode, time). A real program on a private X display. Exits 77,
# with the reason, when Xvfb or xdotool is missing.
#
#   tests/system/large-settings-check.sh <program>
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

work=$(mktemp -d)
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

# Its first lines name a file that exists, as a remembered choice would.
echo remembered >"$work/old.txt"
settings=$work/config/$(basename "$program").INI
printf '[Settings]\nPath=%s\nCucc=old.txt\n' "$work/old.txt" >"$settings"
truncate -s 3G "$settings"
before=$(stat -c '%i %s %b %Y' "$settings")
blocks=$(du -B1 "$settings" | cut -f1)
head=$(head -c 4096 "$settings" | md5sum)

"$program" >"$work/program.out" 2>"$work/program.err" &
pid=$!
# Up in seconds: reading the file through would take tens of seconds and
# gigabytes of memory.
timeout 30 xdotool search --sync --onlyvisible --name '^Brindlewick$' >/dev/null \
    || fail "no main window: $(cat "$work/program.err")"
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself: $(cat "$work/program.err")"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq $((128 + 15)) ] || fail "SIGTERM: exit status $status, not the signal's: $(cat "$work/program.err")"

[ "$(stat -c '%i %s %b %Y' "$settings")" = "$before" ] \
    || fail "the settings file changed: $before, now $(stat -c '%i %s %b %Y' "$settings")"
[ "$(du -B1 "$settings" | cut -f1)" = "$blocks" ] || fail "the settings file's holes were filled"
[ "$(head -c 4096 "$settings" | md5sum)" = "$head" ] || fail "the settings file's first lines changed"
[ "$(ls -A "$work/config")" = "$(basename "$settings")" ] \
    || fail "something new beside the settings file: $(ls -A "$work/config")"
said=$(grep -c "$settings is larger than 1 MiB" "$work/program.err" || true)
[ "$said" -eq 1 ] || fail "said $said times that the file is too large: $(cat "$work/program.err")"
echo "ok: a 3 GiB settings file was left alone, the window came up and SIGTERM ended it"

#!/usr/bin/env bash
# Installs what building and running needs, builds both programs
# (build-run/ui/brindlewick and build-run/cli/brindlewick-cli) and starts
# the window with the arguments given. The tests' build is build/
# (scripts/test.sh); this one builds no tests and leaves that one alone.
# JOBS=N limits the parallel jobs (default: the number of processors).
#
# RUN_CHECK=1 starts the window only to see that it comes up: on Qt's
# offscreen platform, with settings and runtime folders of its own, until
# a later start has been handed to it (which its event loop answers), then
# ends it with SIGTERM. It exits 0 only when all of that happened.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh

scripts/deps.sh run
cmake --preset run
cmake --build --preset run -j "$jobs"
[ -n "${RUN_CHECK:-}" ] || exec build-run/ui/brindlewick "$@"

check=$(mktemp -d)
pid=
finish() {
    [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$check"
}
trap finish EXIT
fail() {
    echo "run check FAILED: $*" >&2
    sed 's/^/  brindlewick: /' "$check/window.err" >&2 || true
    exit 1
}
mkdir -m 700 "$check/runtime" "$check/config"
export QT_QPA_PLATFORM=offscreen HOME=$check XDG_RUNTIME_DIR=$check/runtime XDG_CONFIG_HOME=$check/config
build-run/ui/brindlewick "$@" >"$check/window.out" 2>"$check/window.err" &
pid=$!
# It listens for later starts once it holds the one-instance lock.
for ((tries = 0; tries < 600; tries++)); do
    compgen -G "$check/runtime/*.socket" >/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "the window program ended by itself"
    sleep 0.1
done
compgen -G "$check/runtime/*.socket" >/dev/null || fail "the window program did not listen within a minute"
: >"$check/chosen.txt"
timeout 60 build-run/ui/brindlewick "$check/chosen.txt" >/dev/null 2>"$check/later.err" \
    || fail "a later start was not handed to the window: $(cat "$check/later.err")"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq $((128 + 15)) ] || fail "ended with status $status, not by the SIGTERM"
build-run/cli/brindlewick-cli --version >/dev/null || fail "brindlewick-cli --version failed"
echo "run check: build-run/ui/brindlewick came up and took a later start; build-run/cli/brindlewick-cli runs"

#!/usr/bin/env bash
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENT]...
# Runs a Windows program of the build under Wine in the build's own prefix,
# PREFIX, made quietly on first use. The Wine server is started first,
# detached, with its output to /dev/null: started by the first wine call
# instead, it would inherit that call's output and hold CTest's pipe open
# long after the test ended.
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or HTML engine to install into a new prefix: nothing here needs one.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$WINEPREFIX"
# The server stays a minute after its last program, so that a run of tests
# shares one and no server outlives the run for long. One run at a time
# starts it (one already running is used) and makes the prefix; the others
# wait for that. What it starts lives on, so it does not get the lock.
(
    flock 9
    fresh=
    wineserver -p60 >/dev/null 2>&1 </dev/null 9>&- && fresh=1
    if [ ! -f "$WINEPREFIX/.made" ]; then
        wineboot -i >/dev/null 2>&1 </dev/null 9>&-
        touch "$WINEPREFIX/.made"
    elif [ -n "$fresh" ]; then
        # The prefix's own processes (services, device drivers) started here,
        # detached, not by the first program that draws or reads a string,
        # which they would outlive holding its output.
        wineboot >/dev/null 2>&1 </dev/null 9>&-
    fi
) 9>"$WINEPREFIX.lock"
# Now and then wine cannot start the program at all ("Application could
# not be started": the program never ran); that is tried once more, so a
# test's result is always the program's own.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
# Standard error is shown as it comes and kept; standard output passes by.
set +e
{
    wine "$@" 2>&1 1>&3 3>&- | tee "$err" >&2
    status=${PIPESTATUS[0]}
} 3>&1
set -e
if [ "$status" -ne 0 ] && grep -q '^Application could not be started' "$err"; then
    status=0
    wine "$@" || status=$?
fi
exit "$status"

#!/usr/bin/env bash
# Usage: on-desktop.sh PREFIX PROGRAM [ARGUMENT]...
# Runs a Windows test program under Wine on a private X desktop (Xvfb and
# openbox), in a Wine prefix of its own: Wine makes windows only on a
# display, and its shell (the desktop, the notification area) stays bound
# to the display it started on, so the prefix's server is ended with the
# desktop. Exits 77, with the reason, when a tool is missing.
set -euo pipefail
prefix=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
. "$top/tests/support/scratch.sh"
. "$top/tests/support/desktop.sh"
need wine wineserver Xvfb xdpyinfo openbox xprop
end_wine() { WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; }
trap 'end_wine; cleanup' EXIT
start_xvfb 1024x768x24 "$work/xvfb.log"
start_openbox "$work/openbox.log"
# No desktop of an earlier run is left to be used.
end_wine
status=0
"$top/cmake/wine-run.sh" "$prefix" "$@" || status=$?
exit "$status"

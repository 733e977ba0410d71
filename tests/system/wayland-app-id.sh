#!/usr/bin/env bash
# Starts the program on a real Wayland compositor (sway, headless) and asks
# the compositor for the window's app id, which must be the desktop entry's
# id: that is how docks find the program's launcher and icon. Exits 77, with
# the reason, when sway or Qt's Wayland platform is not installed.
#
#   tests/system/wayland-app-id.sh <program> <expected app id>
set -euo pipefail

program=${1:?program}
expected=${2:?app id}
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in sway swaymsg; do
    command -v "$tool" >/dev/null || skip "missing $tool (package sway)"
done
[ -n "$(find /usr/lib -path '*platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] \
    || skip "missing Qt's Wayland platform (package qt6-wayland)"

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    # Whatever still runs from the work folder (a compositor whose start
    # was cut short, say) must not outlive the test.
    pkill -f -- "$work/" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime" "$work/home"
# The program is copied where the compositor's user can run it.
cp "$program" "$work/brindlewick"
printf 'output HEADLESS-1 resolution 1024x768\n' >"$work/sway.conf"

# sway refuses to run as root: then both run as nobody.
as=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$work"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# Always called in a subshell (in the background or for its output): exec, so
# that the pid recorded is the program's own and killing it ends it.
run() { exec "${as[@]}" env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" "$@"; }

run WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$work/sway.conf" \
    >"$work/sway.log" 2>&1 &
pids+=($!)
display=
for _ in $(seq 100); do
    display=$(ls "$work/runtime" 2>/dev/null | grep -x 'wayland-[0-9]*' | head -1) && [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || { cat "$work/sway.log"; echo "FAILED: sway did not start"; exit 1; }
socket=$(ls "$work"/runtime/sway-ipc.*.sock | head -1)

run WAYLAND_DISPLAY="$display" QT_QPA_PLATFORM=wayland XDG_CONFIG_HOME="$work/home" "$work/brindlewick" \
    >"$work/program.log" 2>&1 &
pids+=($!)
ids=
for _ in $(seq 100); do
    ids=$(run SWAYSOCK="$socket" swaymsg -t get_tree | sed -n 's/.*"app_id": "\(.*\)".*/\1/p')
    [ -n "$ids" ] && break
    sleep 0.1
done
echo "app ids on the compositor: ${ids:-none}"
[ -n "$ids" ] || { cat "$work/program.log"; echo "FAILED: no window on the compositor"; exit 1; }
[ "$ids" = "$expected" ] || { echo "FAILED: app id is not $expected"; exit 1; }
echo "ok: the window's app id is $expected"

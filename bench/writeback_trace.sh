#!/usr/bin/env bash
# What the write-back calls and the closing fsync of one transform take:
# runs brindlewick-cli under strace -T on a file of random bytes and sums
# up the durations of its sync_file_range calls (those that start the
# write-back of an 8 MiB chunk, and those that wait for the chunk before),
# its fsync calls and the whole run.
#
#   bench/writeback_trace.sh [--build DIR] FOLDER SIZE_MIB
#
# --build is the build tree whose brindlewick-cli is run (default: build).
set -euo pipefail

usage="usage: $0 [--build DIR] FOLDER SIZE_MIB"
build=build
if [ "${1:-}" = --build ]; then
    build=$2
    shift 2
fi
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
folder=$1
mib=$2
cli=$build/cli/brindlewick-cli
[ -x "$cli" ] || { echo "$0: no $cli" >&2; exit 1; }
command -v strace >/dev/null || { echo "$0: needs strace" >&2; exit 1; }

work=$(mktemp -d "$folder/writeback-trace.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/data.bin"
sync -- "$work/data.bin"
printf 'benchmark\n' >"$work/password"

start=$EPOCHREALTIME
strace --seccomp-bpf -f -T -e trace=sync_file_range,fsync,fdatasync,close -o "$work/trace" \
    "$cli" --password-file="$work/password" "$work/data.bin"
end=$EPOCHREALTIME

echo "brindlewick-cli on $mib MiB in $folder ($(df --output=fstype "$folder" | tail -n 1)), under strace"
# One line "kind seconds" per traced call.
awk '{
    if (!match($0, /<[0-9.]+>$/)) next
    t = substr($0, RSTART + 1, RLENGTH - 2)
    if ($0 ~ /sync_file_range/ && $0 ~ /WAIT_AFTER/) print "wait", t
    else if ($0 ~ /sync_file_range/) print "start", t
    else if ($0 ~ /fsync|fdatasync/) print "fsync", t
    else if ($0 ~ /close/) print "close", t
}' "$work/trace" >"$work/calls"
describe() {
    { grep "^$1 " "$work/calls" || true; } | cut -d' ' -f2 | sort -g | awk -v name="$2" '
        { v[NR] = $1; total += $1 }
        END {
            if (NR == 0) { printf "  %-43s none\n", name; exit }
            printf "  %-43s %5d calls, %7.3f s in all, median %.4f s, max %.4f s\n",
                name, NR, total, v[int((NR + 1) / 2)], v[NR]
        }'
}
describe start "sync_file_range: start a chunk"
describe wait "sync_file_range: wait for the chunk before"
describe fsync "fsync: the file, then the folder"
describe close close
awk -v s="$start" -v e="$end" 'BEGIN { printf "  %-43s %7.3f s\n", "whole run", e - s }'

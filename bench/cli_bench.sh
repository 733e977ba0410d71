#!/usr/bin/env bash
# Times the installed command-line program as users run it, a fresh process
# per file with the password read from a file, against copying the same
# file into its own place with ordinary tools, round by round in one run.
#
#   bench/cli_bench.sh [--build DIR] [--compare DIR] [--rounds N] FOLDER SIZE_MIB|COUNTxSIZE...
#
# COUNTxSIZE (1000x4K, 100x1M, 10000x1: bytes, K or M) times COUNT files
# of SIZE in one folder, all in one call: ours, ours with --batch 1 (one
# file at a time), ccrypt on the same files and one sync, and a loop of cp
# then one sync then a loop of mv.
#
# FOLDER is where the file lives (e.g. /dev/shm for tmpfs, or a folder on
# disk); --build is the build tree to install (default: build); --compare
# installs a second build tree (another version, say) and times its
# program in the same rounds. Each size
# gets a file of random bytes; every tool runs once untimed, then --rounds
# rounds (default 7) in which each tool runs once, the order rotated each
# round. Each tool replaces the file with a copy of itself, as the program
# does; between runs an untimed `sync FILE` leaves no dirty data behind for
# the next one. Needs GNU time (/usr/bin/time) for CPU time and peak memory.
set -euo pipefail

usage="usage: $0 [--build DIR] [--compare DIR] [--rounds N] FOLDER SIZE_MIB|COUNTxSIZE..."
build=build
compare=
rounds=7
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
    esac
done
if [ $# -lt 2 ]; then
    echo "$usage" >&2
    exit 2
fi
folder=$1
shift

prefix=$(mktemp -d "${TMPDIR:-/tmp}/cli-bench-prefix.XXXXXX")
work=$(mktemp -d "$folder/cli-bench.XXXXXX")
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install "$build" --prefix "$prefix/ours" >/dev/null
cli=$prefix/ours/bin/brindlewick-cli
[ -x "$cli" ] || { echo "$0: no brindlewick-cli installed from $build" >&2; exit 1; }
if [ -n "$compare" ]; then
    cmake --install "$compare" --prefix "$prefix/other" >/dev/null
    [ -x "$prefix/other/bin/brindlewick-cli" ] || { echo "$0: no brindlewick-cli installed from $compare" >&2; exit 1; }
fi
printf 'benchmark\n' >"$work/password"
# The password is named, so that nothing is asked at a terminal; a build
# from before --password-file reads it from standard input instead.
# shellcheck disable=SC2016
if [ -z "$compare" ] || "$prefix/other/bin/brindlewick-cli" --help | grep -q -- --password-file; then
    otherPassword='--password-file="$3"'
    otherManyPassword='--password-file="$1"'
else
    otherPassword='<"$3"'
    otherManyPassword='<"$1"'
fi

file=$work/data.bin
tmp=$work/data.tmp
tools=(ours cp dd cat)
[ -z "$compare" ] || tools+=(other)
declare -A label=(
    [ours]="brindlewick-cli"
    [other]="brindlewick-cli of $(basename "$compare")"
    [cp]="cp + sync FILE + mv"
    [dd]="dd bs=256K conv=fsync + mv"
    [cat]="cat > tmp + mv (no sync)"
)
# Run by sh -c with $0 the install prefix, $1 the file, $2 the copy, $3
# the password file.
# shellcheck disable=SC2016
declare -A command=(
    [ours]='exec "$0/ours/bin/brindlewick-cli" --password-file="$3" "$1"'
    [other]='exec "$0/other/bin/brindlewick-cli" '"$otherPassword"' "$1"'
    [cp]='cp -- "$1" "$2" && sync -- "$2" && exec mv -- "$2" "$1"'
    [dd]='dd if="$1" of="$2" bs=256K conv=fsync status=none && exec mv -- "$2" "$1"'
    [cat]='cat -- "$1" >"$2" && exec mv -- "$2" "$1"'
)

# Runs one tool once: prints wall seconds, user and system seconds, max RSS KiB.
run() {
    local usage=$work/usage start end
    start=$EPOCHREALTIME
    /usr/bin/time -f '%U %S %M' -o "$usage" sh -c "${command[$1]}" "$prefix" "$file" "$tmp" "$work/password"
    end=$EPOCHREALTIME
    sync -- "$file"
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }') $(cat "$usage")"
}

# Median, min and max of the numbers on standard input.
stats() {
    sort -g | awk '{ v[NR] = $1 } END { printf "%.4f %.4f %.4f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

echo "folder: $folder ($(df --output=fstype "$folder" | tail -n 1)), $rounds rounds, order rotated each round, medians"
echo "ratio = the other tool's median time / brindlewick-cli's median time (below 1: the other is faster)"
# Many files in one call. Run by sh -c in the folder of the files, with $0
# the install prefix and $1 the password file; the files are f*.
# shellcheck disable=SC2016
declare -A manyCommand=(
    [ours]='exec "$0/ours/bin/brindlewick-cli" --password-file="$1" -- f*'
    [ours1]='exec "$0/ours/bin/brindlewick-cli" --password-file="$1" --batch 1 -- f*'
    [other]='exec "$0/other/bin/brindlewick-cli" '"$otherManyPassword"' -- f*'
    [ccrypt]='if [ -e f0.cpt ]; then ccrypt -d -f -q -K benchmark -- f*; else ccrypt -e -f -q -K benchmark -- f*; fi && exec sync'
    [cploop]='for f in f*; do cp -- "$f" "t$f"; done && sync && for f in f*; do mv -- "t$f" "$f"; done'
)
declare -A manyLabel=(
    [ours]="brindlewick-cli, one call"
    [ours1]="brindlewick-cli --batch 1"
    [other]="brindlewick-cli of $(basename "${compare:-none}")"
    [ccrypt]="ccrypt + sync"
    [cploop]="cp loop + sync + mv loop"
)

runMany() {
    local usage=$work/usage start end
    start=$EPOCHREALTIME
    local folder=$work/many
    # ccrypt renames the files it encrypts (f0.cpt): it has its own copy.
    [ "$1" != ccrypt ] || folder=$work/many-ccrypt
    (cd "$folder" && /usr/bin/time -f '%U %S %M' -o "$usage" sh -c "${manyCommand[$1]}" "$prefix" "$work/password")
    end=$EPOCHREALTIME
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }') $(cat "$usage")"
}

many() {
    local count=${1%%x*} size=${1#*x} bytes
    case $size in
    *K) bytes=$((${size%K} * 1024)) ;;
    *M) bytes=$((${size%M} * 1024 * 1024)) ;;
    *) bytes=$size ;;
    esac
    local manyTools=(ours ours1)
    [ -z "$compare" ] || manyTools+=(other)
    # ccrypt and the cp loop only where they finish in reasonable time.
    if [ "$count" -le 10000 ]; then
        command -v ccrypt >/dev/null && manyTools+=(ccrypt)
        manyTools+=(cploop)
    fi
    mkdir "$work/many" "$work/many-ccrypt"
    head -c $((count * bytes)) /dev/urandom >"$work/seed"
    split -b "$bytes" -a 6 -d "$work/seed" "$work/many/f"
    [[ " ${manyTools[*]} " != *" ccrypt "* ]] || cp "$work/many/"f* "$work/many-ccrypt/"
    sync
    declare -A times=() cpu=()
    for tool in "${manyTools[@]}"; do
        runMany "$tool" >/dev/null
    done
    for ((r = 0; r < rounds; r++)); do
        for ((i = 0; i < ${#manyTools[@]}; i++)); do
            tool=${manyTools[$(((i + r) % ${#manyTools[@]}))]}
            read -r wall user sys _ < <(runMany "$tool")
            sync
            times[$tool]+="$wall "
            cpu[$tool]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') "
        done
    done
    read -r ours _ < <(tr ' ' '\n' <<<"${times[ours]}" | grep . | stats)
    echo
    printf '%s files of %s bytes in one folder\n' "$count" "$bytes"
    printf '  %-28s %9s %17s %9s %7s\n' tool "median s" "min-max s" "CPU s" ratio
    for tool in "${manyTools[@]}"; do
        read -r median low high < <(tr ' ' '\n' <<<"${times[$tool]}" | grep . | stats)
        read -r cpuMedian _ < <(tr ' ' '\n' <<<"${cpu[$tool]}" | grep . | stats)
        awk -v t="${manyLabel[$tool]}" -v m="$median" -v lo="$low" -v hi="$high" -v c="$cpuMedian" -v o="$ours" \
            'BEGIN { printf "  %-28s %9.3f %8.3f-%-8.3f %9.3f %6.2f\n", t, m, lo, hi, c, m / o }'
    done
    rm -rf "$work/many" "$work/many-ccrypt" "$work/seed"
}

for mib in "$@"; do
    if [[ $mib == *x* ]]; then
        many "$mib"
        continue
    fi
    head -c $((mib * 1024 * 1024)) /dev/urandom >"$file"
    sync -- "$file"
    declare -A times=() cpu=() rss=()
    for tool in "${tools[@]}"; do
        run "$tool" >/dev/null
    done
    for ((r = 0; r < rounds; r++)); do
        for ((i = 0; i < ${#tools[@]}; i++)); do
            tool=${tools[$(((i + r) % ${#tools[@]}))]}
            read -r wall user sys maxrss < <(run "$tool")
            times[$tool]+="$wall "
            cpu[$tool]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') "
            rss[$tool]+="$maxrss "
        done
    done
    read -r ours _ < <(tr ' ' '\n' <<<"${times[ours]}" | grep . | stats)
    echo
    printf '%s MiB\n' "$mib"
    printf '  %-28s %9s %17s %8s %9s %9s %7s\n' tool "median s" "min-max s" "MiB/s" "CPU s" "max RSS" ratio
    for tool in "${tools[@]}"; do
        read -r median low high < <(tr ' ' '\n' <<<"${times[$tool]}" | grep . | stats)
        read -r cpuMedian _ < <(tr ' ' '\n' <<<"${cpu[$tool]}" | grep . | stats)
        read -r _ _ rssMax < <(tr ' ' '\n' <<<"${rss[$tool]}" | grep . | stats)
        awk -v t="${label[$tool]}" -v m="$median" -v lo="$low" -v hi="$high" -v c="$cpuMedian" \
            -v k="$rssMax" -v o="$ours" -v n="$mib" \
            'BEGIN { printf "  %-28s %9.3f %8.3f-%-8.3f %8.0f %9.3f %6.0f KiB %6.2f\n", t, m, lo, hi, n / m, c, k, m / o }'
    done
    rm -f "$file" "$tmp"
done

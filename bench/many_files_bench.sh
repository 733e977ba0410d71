#!/usr/bin/env bash
# Many small files in one call, against the durable floor (bench/durable_floor:
# read, XOR, write a new file beside each, one syncfs, rename each, flush the
# folder once) and ccrypt + one sync, measured round by round in one run.
#
#   bench/many_files_bench.sh [--build DIR] [--rounds N] [--cases "1000x4K ..."] FOLDER...
#
# For each FOLDER (a folder on disk, /dev/shm for tmpfs) and case COUNTxSIZE
# it prints each tool's median wall time, CPU time and max RSS, and ours ÷
# the floor and ours ÷ ccrypt + sync; then the largest case's time ÷ the
# 10000-file case's. Then, with strace, the system calls per file of ours
# and of the floor at 1000 x 4 KiB, call by call. Every tool runs once
# untimed first; the order of the tools rotates each round; a sync between
# runs leaves no dirty data to the next. Needs GNU time and strace.
set -euo pipefail

usage="usage: $0 [--build DIR] [--rounds N] [--cases LIST] FOLDER..."
build=build
rounds=5
cases="1000x4K 10000x4K 100000x1"
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
    esac
done
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
cli=$(realpath "$build/cli/brindlewick-cli")
floor=$(realpath "$build/bench/durable_floor")
[ -x "$cli" ] && [ -x "$floor" ] || { echo "$0: build $build first (brindlewick-cli, durable_floor)" >&2; exit 1; }

works=()
trap 'rm -rf "${works[@]}"' EXIT

# Run by sh -c in the folder of the files, $0 the program, $1 the password file.
# shellcheck disable=SC2016
declare -A command=(
    [ours]='exec "$0" --password-file="$1" -- f*'
    [floor]='exec "$0" f*'
    [ccrypt]='if [ -e f000000.cpt ]; then ccrypt -d -f -q -K benchmark -- f*; else ccrypt -e -f -q -K benchmark -- f*; fi && exec sync'
)
declare -A program=([ours]=$cli [floor]=$floor [ccrypt]=none)
declare -A label=([ours]="brindlewick-cli" [floor]="durable floor" [ccrypt]="ccrypt + sync")

# Prints wall seconds, user + system seconds, max RSS KiB of one run.
runOne() {
    local tool=$1 dir=$2 start end u s m
    start=$EPOCHREALTIME
    (cd "$dir/$tool" && /usr/bin/time -f '%U %S %M' -o "$dir/usage" sh -c "${command[$tool]}" "${program[$tool]}" "$dir/password")
    end=$EPOCHREALTIME
    read -r u s m <"$dir/usage"
    awk -v a="$start" -v b="$end" -v u="$u" -v s="$s" -v m="$m" 'BEGIN { printf "%.4f %.3f %d\n", b - a, u + s, m }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
maximum() { sort -g | tail -n 1; }

declare -A result=()

oneCase() {
    local folder=$1 spec=$2 count=${2%%x*} size=${2#*x} bytes dir tool
    case $size in
    *K) bytes=$((${size%K} * 1024)) ;;
    *) bytes=$size ;;
    esac
    dir=$(mktemp -d "$folder/many-bench.XXXXXX")
    works+=("$dir")
    printf 'benchmark\n' >"$dir/password"
    local tools=(ours floor)
    command -v ccrypt >/dev/null && tools+=(ccrypt)
    mkdir "$dir/seed"
    head -c $((count * bytes)) /dev/urandom >"$dir/seed.bin"
    split -b "$bytes" -a 6 -d "$dir/seed.bin" "$dir/seed/f"
    rm "$dir/seed.bin"
    for tool in "${tools[@]}"; do
        cp -a "$dir/seed" "$dir/$tool"
    done
    rm -rf "$dir/seed"
    sync
    declare -A wall=() cpu=() rss=()
    for tool in "${tools[@]}"; do
        runOne "$tool" "$dir" >/dev/null
        sync
    done
    for ((r = 0; r < rounds; r++)); do
        for ((i = 0; i < ${#tools[@]}; i++)); do
            tool=${tools[$(((i + r) % ${#tools[@]}))]}
            read -r w c m < <(runOne "$tool" "$dir")
            sync
            wall[$tool]+="$w "
            cpu[$tool]+="$c "
            rss[$tool]+="$m "
        done
    done
    printf '\n%s x %s bytes in %s (%s)\n' "$count" "$bytes" "$folder" "$(df --output=fstype "$folder" | tail -n 1)"
    printf '  %-18s %9s %9s %10s\n' tool "median s" "CPU s" "max RSS"
    local w c m
    for tool in "${tools[@]}"; do
        w=$(tr ' ' '\n' <<<"${wall[$tool]}" | grep . | median)
        c=$(tr ' ' '\n' <<<"${cpu[$tool]}" | grep . | median)
        m=$(tr ' ' '\n' <<<"${rss[$tool]}" | grep . | maximum)
        result[$folder/$spec/$tool]=$w
        printf '  %-18s %9.4f %9.3f %6d KiB\n' "${label[$tool]}" "$w" "$c" "$m"
    done
    awk -v o="${result[$folder/$spec/ours]}" -v f="${result[$folder/$spec/floor]}" \
        'BEGIN { printf "  ours / floor            %6.2f\n", o / f }'
    [ -z "${result[$folder/$spec/ccrypt]:-}" ] || awk -v o="${result[$folder/$spec/ours]}" \
        -v c="${result[$folder/$spec/ccrypt]}" 'BEGIN { printf "  ours / ccrypt + sync    %6.2f\n", o / c }'
    rm -rf "$dir"
}

echo "$rounds rounds, order rotated each round; medians of wall and CPU time, the largest max RSS"
for folder in "$@"; do
    for spec in $cases; do
        oneCase "$folder" "$spec"
    done
    if [ -n "${result[$folder/100000x1/ours]:-}" ] && [ -n "${result[$folder/10000x4K/ours]:-}" ]; then
        awk -v a="${result[$folder/100000x1/ours]}" -v b="${result[$folder/10000x4K/ours]}" \
            'BEGIN { printf "\n  %s: ours at 100000 x 1 byte / ours at 10000 x 4 KiB: %.2f\n", "'"$folder"'", a / b }'
    fi
done

# System calls per file, counted by strace -c -f over one call of 1000 files.
count=1000
for folder in "$@"; do
    dir=$(mktemp -d "$folder/many-bench.XXXXXX")
    works+=("$dir")
    printf 'benchmark\n' >"$dir/password"
    for tool in ours floor; do
        mkdir "$dir/$tool"
        head -c $((count * 4096)) /dev/urandom | split -b 4096 -a 6 -d - "$dir/$tool/f"
        (cd "$dir/$tool" && strace -f -c -o "$dir/$tool.calls" sh -c "${command[$tool]}" "${program[$tool]}" "$dir/password")
    done
    printf '\nsystem calls per file, %s files of 4 KiB in %s (strace -c -f; the shell that starts it included)\n' "$count" "$folder"
    printf '  %-22s %8s %8s\n' call ours floor
    awk -v n="$count" '
        FNR == 1 { tool = (FILENAME ~ /ours.calls$/) ? "ours" : "floor" }
        $NF ~ /^[a-z_0-9]+$/ && $NF != "total" && $4 ~ /^[0-9]+$/ { calls[$NF, tool] += $4; names[$NF] = 1 }
        END {
            for (c in names) { o = calls[c, "ours"] / n; f = calls[c, "floor"] / n; to += o; tf += f
                if (o >= 0.05 || f >= 0.05) printf "  %-22s %8.2f %8.2f\n", c, o, f }
            printf "  %-22s %8.2f %8.2f\n", "all", to, tf
        }' "$dir/ours.calls" "$dir/floor.calls" | sort -k2 -g -r
    rm -rf "$dir"
done

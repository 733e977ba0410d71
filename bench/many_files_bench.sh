#!/usr/bin/env bash
# Many small files in one call, against the durable floor (bench/durable_floor:
# read, XOR, write a new file beside each, one syncfs, rename each, flush the
# folder once), the floor plus the names our guarantees make (durable_floor
# --with-guarantees: a lock beside each file, made and removed as ours does
# on that filesystem, and the names swapped and the old file removed in
# place of the rename) and ccrypt + one sync, measured round by round in one
# run.
#
#   bench/many_files_bench.sh [--build DIR] [--against CLI] [--rounds N] [--cases "1000x4K ..."] FOLDER...
#
# --against CLI adds another brindlewick-cli (an earlier build's, copied
# aside) to the same rounds, as "before", and prints ours / before: a change
# measured against what it changed, in one run.
# For each FOLDER (a folder on disk, /dev/shm for tmpfs) and case COUNTxSIZE
# it prints each tool's median wall time, CPU time and max RSS, and ours ÷
# the floor, ours ÷ the floor with the guarantees' names (the rest is ours)
# and ours ÷ ccrypt + sync; then the largest case's time ÷ the 10000-file
# case's. For memory, /bin/true runs in the same rounds with the same
# names: its max RSS is the argument list's (the kernel's copy of argv is
# in RSS) plus a process's least; ours beyond it, from case to case, is
# what ours keeps per file. Then, with strace, the system calls per file of ours
# and of the floor at 1000 x 4 KiB, call by call. Every tool runs once
# untimed first; the order of the tools rotates each round; a sync between
# runs leaves no dirty data to the next. Needs GNU time and strace.
set -euo pipefail

usage="usage: $0 [--build DIR] [--against CLI] [--rounds N] [--cases LIST] FOLDER..."
build=build
rounds=5
cases="1000x4K 10000x4K 100000x1"
before=
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --against) before=$(realpath "$2"); shift 2 ;;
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

# Run by sh -c in the folder of the files, $0 the program, $1 the password
# file, $2 GNU time and $3 the file it writes. The shell expands the names
# and becomes time, which starts the program: so the max RSS time gives is
# the program's, with its argument list, and not the shell's expansion.
# shellcheck disable=SC2016
timed='exec "$2" -f "%U %S %M" -o "$3"'
# shellcheck disable=SC2016
declare -A command=(
    [ours]="$timed"' "$0" --password-file="$1" -- f*'
    [before]="$timed"' "$0" --password-file="$1" -- f*'
    [floor]="$timed"' "$0" f*'
    [guarded]="$timed"' "$0" --with-guarantees f*'
    [names]="$timed"' "$0" f*'
    [ccrypt]="$timed"' sh -c '"'"'if [ -e f000000.cpt ]; then ccrypt -d -f -q -K benchmark -- f*; else ccrypt -e -f -q -K benchmark -- f*; fi && exec sync'"'"
)
truth=$(command -v true | grep / || echo /bin/true)
declare -A program=([ours]=$cli [floor]=$floor [guarded]=$floor [names]=$truth [ccrypt]=none [before]=$before)
declare -A label=([ours]="brindlewick-cli" [floor]="durable floor" [guarded]="floor + guarantees"
    [names]="true, same names" [ccrypt]="ccrypt + sync" [before]="before (--against)")

# Prints wall seconds, user + system seconds, max RSS KiB of one run.
runOne() {
    local tool=$1 dir=$2 start end u s m
    start=$EPOCHREALTIME
    (cd "$dir/$tool" && sh -c "${command[$tool]}" "${program[$tool]}" "$dir/password" /usr/bin/time "$dir/usage")
    end=$EPOCHREALTIME
    read -r u s m <"$dir/usage"
    awk -v a="$start" -v b="$end" -v u="$u" -v s="$s" -v m="$m" 'BEGIN { printf "%.4f %.3f %d\n", b - a, u + s, m }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
maximum() { sort -g | tail -n 1; }

declare -A result=()

oneCase() {
    local folder=$1 shape=$2 count=${2%%x*} size=${2#*x} bytes dir tool
    case $size in
    *K) bytes=$((${size%K} * 1024)) ;;
    *) bytes=$size ;;
    esac
    dir=$(mktemp -d "$folder/many-bench.XXXXXX")
    works+=("$dir")
    printf 'benchmark\n' >"$dir/password"
    local tools=(ours floor guarded names)
    [ -z "$before" ] || tools+=(before)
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
    declare -A wall=() cpu=() rss=() peak=()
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
        result[$folder/$shape/$tool]=$w
        peak[$tool]=$m
        printf '  %-18s %9.4f %9.3f %6d KiB\n' "${label[$tool]}" "$w" "$c" "$m"
    done
    awk -v o="${result[$folder/$shape/ours]}" -v f="${result[$folder/$shape/floor]}" \
        -v g="${result[$folder/$shape/guarded]}" \
        'BEGIN { printf "  ours / floor            %6.2f\n  ours / floor + guarantees %4.2f\n  floor + guarantees / floor %3.2f\n", o / f, o / g, g / f }'
    awk -v o="${peak[ours]}" -v t="${peak[names]}" \
        'BEGIN { printf "  max RSS beyond true with the same names: ours %d KiB\n", o - t }'
    [ -z "${result[$folder/$shape/before]:-}" ] || awk -v o="${result[$folder/$shape/ours]}" \
        -v b="${result[$folder/$shape/before]}" 'BEGIN { printf "  ours / before           %6.2f\n", o / b }'
    [ -z "${result[$folder/$shape/ccrypt]:-}" ] || awk -v o="${result[$folder/$shape/ours]}" \
        -v c="${result[$folder/$shape/ccrypt]}" 'BEGIN { printf "  ours / ccrypt + sync    %6.2f\n", o / c }'
    rm -rf "$dir"
}

echo "$rounds rounds, order rotated each round; medians of wall and CPU time, the largest max RSS"
for folder in "$@"; do
    for shape in $cases; do
        oneCase "$folder" "$shape"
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
    counted=(ours floor guarded)
    [ -z "$before" ] || counted+=(before)
    callFiles=()
    for tool in "${counted[@]}"; do
        mkdir "$dir/$tool"
        head -c $((count * 4096)) /dev/urandom | split -b 4096 -a 6 -d - "$dir/$tool/f"
        (cd "$dir/$tool" && strace -f -c -o "$dir/$tool.calls" sh -c "${command[$tool]}" "${program[$tool]}" \
            "$dir/password" /usr/bin/time "$dir/usage")
        callFiles+=("$dir/$tool.calls")
    done
    printf '\nsystem calls per file, %s files of 4 KiB in %s (strace -c -f; the shell and GNU time that start it included)\n' "$count" "$folder"
    printf '  %-22s' call
    printf ' %8s' "${counted[@]}"
    printf '\n'
    awk -v n="$count" -v tools="${counted[*]}" '
        BEGIN { k = split(tools, tool, " ") }
        FNR == 1 { t = FILENAME; sub(/.*\//, "", t); sub(/\.calls$/, "", t) }
        $NF ~ /^[a-z_0-9]+$/ && $NF != "total" && $4 ~ /^[0-9]+$/ { calls[$NF, t] += $4; names[$NF] = 1 }
        END {
            for (c in names) {
                line = sprintf("  %-22s", c); shown = 0
                for (i = 1; i <= k; ++i) { v = calls[c, tool[i]] / n; all[i] += v; line = line sprintf(" %8.2f", v); shown += v >= 0.05 }
                if (shown) print line
            }
            line = sprintf("  %-22s", "all")
            for (i = 1; i <= k; ++i) line = line sprintf(" %8.2f", all[i])
            print line
        }' "${callFiles[@]}" | sort -k2 -g -r
    rm -rf "$dir"
done

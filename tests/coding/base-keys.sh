#!/usr/bin/env bash
# Configuring refuses base keys that are not exactly 64 printable ASCII
# characters, and takes a valid pair of one's own.
# Usage: base-keys.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

k63=$(printf 'k%.0s' $(seq 63))
failures=0

# name | key A | expected: ok, or a text the error must contain
check() {
    local name=$1 key=$2 expect=$3
    local out
    out=$(cmake -S "$source_dir" -B "$work/$name" -DBRINDLEWICK_BUILD_GUI=OFF -DBRINDLEWICK_BUILD_TESTS=OFF \
        "-DBRINDLEWICK_BASE_KEY_A=$key" 2>&1)
    local status=$?
    if [ "$expect" = ok ]; then
        if [ $status -ne 0 ]; then
            echo "FAIL $name: a valid key was refused"; echo "$out"; failures=$((failures + 1)); return
        fi
    elif [ $status -eq 0 ] || ! grep -qF "$expect" <<<"$out"; then
        echo "FAIL $name: expected a refusal mentioning: $expect"; echo "$out"; failures=$((failures + 1)); return
    fi
    echo "ok   $name"
}

check SixtyThree "$k63" "has 63 characters"
check SixtyFive "${k63}kk" "has 65 characters"
check Empty "" "has 0 characters"
check NonAscii "${k63:1}é" "contains other characters"
check Tab "${k63:0:30}	${k63:30}" "contains other characters"
check OwnValidKey "${k63}~" ok

# The build carries that key, byte for byte.
expected="inline constexpr unsigned char kBaseKeyA[64] = {$(printf '0x6b,%.0s' $(seq 63))0x7e,};"
if ! grep -qxF "$expected" "$work/OwnValidKey/coding/BaseKeys.h"; then
    echo "FAIL OwnValidKey: the generated key is not the one configured"
    grep kBaseKeyA "$work/OwnValidKey/coding/BaseKeys.h"
    failures=$((failures + 1))
fi

[ $failures -eq 0 ]

#!/usr/bin/env bash
# Installs what is missing, builds Brindlewick and runs every test: the
# normal build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Windows builds with theirs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8

# The builds are CMakePresets.json's.
echo "== build and test"
cmake --preset normal
cmake --build --preset normal -j "$jobs"
ctest --preset normal -j "$jobs"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# Cross-built with mingw-w64; the tests run under Wine, in a prefix of each
# build's own (cmake/wine-run.sh), with no display.
for preset in windows-x86 windows-x64; do
    echo "== Windows build ($preset) and its tests under Wine"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

echo "== Release build, as the benchmarks use it (GCC warns about more at -O3)"
cmake --preset release
cmake --build --preset release -j "$jobs"

echo "== fuzz the profile reader and writer for a minute (libFuzzer, clang)"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
mkdir -p build-fuzz/profile-corpus
# Fails the script on a crash, a sanitizer report or a failed check; the
# input is left in build-fuzz/ as crash-*.
build-fuzz/tests/settings/fuzz/profile_fuzz -max_total_time=60 -max_len=12000 -print_final_stats=1 \
    -dict=tests/settings/fuzz/profile.dict -artifact_prefix=build-fuzz/ build-fuzz/profile-corpus

echo "== Debian package: build, install with apt-get, start, remove (installing needs root)"
scripts/package-check.sh

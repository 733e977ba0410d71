#!/usr/bin/env bash
# Installs what is missing, builds Brindlewick and runs every test: the
# normal build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_SANITIZE=ON -DBRINDLEWICK_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== Release build, as the benchmarks use it (GCC warns about more at -O3)"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEWICK_WERROR=ON
cmake --build build-release -j "$jobs"

echo "== fuzz the profile reader and writer for a minute (libFuzzer, clang 14)"
mkdir -p build-fuzz/profile-corpus
clang++-14 -std=c++20 -g -O1 -Wall -Wextra -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Iplatform tests/fuzz/ProfileFuzz.cpp platform/Profile.cpp platform/SysIo.cpp -o build-fuzz/profile_fuzz
# Fails the script on a crash, a sanitizer report or a failed check; the
# input is left in build-fuzz/ as crash-*.
build-fuzz/profile_fuzz -max_total_time=60 -max_len=12000 -print_final_stats=1 \
    -dict=tests/fuzz/profile.dict -artifact_prefix=build-fuzz/ build-fuzz/profile-corpus

echo "== Debian package: build, install with apt-get, start, remove (installing needs root)"
scripts/package-check.sh

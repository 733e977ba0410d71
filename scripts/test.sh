#!/usr/bin/env bash
# Installs what is missing, builds Brindlewick and runs every test: the
# normal build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows builds with their tests under
# Wine and their packages, the Release build, a minute of fuzzing and the Debian package's
# check. Ends with the tests that were skipped, and why.
#
#   scripts/test.sh [STAGE...]   stages: normal newcomer sanitize windows release fuzz package
#                                (all of them, in that order, by default)
#
# JOBS=N limits the parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
export JOBS=$jobs

all=(normal newcomer sanitize windows release fuzz package)
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=("${all[@]}")
for stage in "${stages[@]}"; do
    [[ " ${all[*]} " == *" $stage "* ]] || { echo "unknown stage '$stage' (${all[*]})" >&2; exit 2; }
done

scripts/deps.sh test

export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8

# The builds are CMakePresets.json's; the presets fail when they find no test.
# Each test run's log is kept under its stage's name for the list of skipped
# tests at the end (two stages test in build/), with ctest's list of the
# skipped tests beside it: ctest writes LastTestsDisabled.log only when some
# skipped, so one an earlier run left is removed before each run.
tested=()
testIn() { # build stage ctest-arguments...
    local temporary=$1/Testing/Temporary stage=$2
    shift 2
    rm -f "$temporary/LastTestsDisabled.log"
    ctest "$@"
    cp "$temporary/LastTest.log" "$temporary/LastTest-$stage.log"
    rm -f "$temporary/LastTestsDisabled-$stage.log"
    [ ! -f "$temporary/LastTestsDisabled.log" ] \
        || mv "$temporary/LastTestsDisabled.log" "$temporary/LastTestsDisabled-$stage.log"
    tested+=("$temporary/LastTest-$stage.log")
}
for stage in "${stages[@]}"; do
    case $stage in
        normal)
            echo "== build and test"
            cmake --preset normal
            cmake --build --preset normal -j "$jobs"
            testIn build normal --preset normal -j "$jobs"
            ;;
        newcomer)
            echo "== the README's path: a fresh copy of HEAD, run.sh, the test build, run.sh again"
            cmake --preset normal
            testIn build newcomer --preset newcomer
            ;;
        sanitize)
            echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
            cmake --preset sanitize
            cmake --build --preset sanitize -j "$jobs"
            testIn build-sanitize sanitize --preset sanitize -j "$jobs"
            ;;
        windows)
            # Cross-built with mingw-w64, 32- and 64-bit; the tests run under
            # Wine, in a prefix of each build's own (cmake/wine-run.sh), with
            # no display.
            for preset in windows-x86 windows-x64; do
                echo "== Windows build ($preset) and its tests under Wine"
                cmake --preset "$preset"
                cmake --build --preset "$preset" -j "$jobs"
                testIn "build-$preset" "$preset" --preset "$preset" -j "$jobs"
                # The zip and the MSI of what it installs, checked, and the
                # MSI installed and removed under Wine.
                packaging/windows/package.sh --check "build-$preset"
            done
            ;;
        release)
            echo "== Release build, as the benchmarks use it (GCC warns about more at -O3)"
            cmake --preset release
            cmake --build --preset release -j "$jobs"
            ;;
        fuzz)
            echo "== fuzz the profile reader and writer for a minute (libFuzzer, clang)"
            cmake --preset fuzz
            cmake --build --preset fuzz -j "$jobs"
            mkdir -p build-fuzz/profile-corpus
            # Fails the script on a crash, a sanitizer report or a failed check;
            # the input is left in build-fuzz/ as crash-*.
            build-fuzz/tests/settings/fuzz/profile_fuzz -max_total_time=60 -max_len=12000 -print_final_stats=1 \
                -dict=tests/settings/fuzz/profile.dict -artifact_prefix=build-fuzz/ build-fuzz/profile-corpus
            ;;
        package)
            echo "== Debian package: build, install with apt-get, start, remove (installing needs root)"
            scripts/package-check.sh
            ;;
    esac
done

for log in "${tested[@]}"; do
    python3 scripts/skipped-tests.py "$log"
done

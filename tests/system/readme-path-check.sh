#!/usr/bin/env bash
# The README's first commands as a newcomer runs them, on a fresh copy of
# this repository's HEAD (git clone), as an ordinary user (nobody, with a
# HOME of its own, when run as root) in a clean environment:
#
#   1. RUN_CHECK=1 scripts/run.sh builds both programs where the README
#      says, starts the window (offscreen) and sees it answer; it leaves
#      the tests' build/ alone.
#   2. Every test preset fails when its build holds no test.
#   3. The normal preset builds build/ with its tests and finds them.
#   4. scripts/run.sh again; build/ still builds and finds the same tests.
#
# As root, step 1 runs once more as root (deps.sh with no sudo). The apt
# steps are skipped because everything is installed already; a missing
# package fails the check. A ccache is used when there is one, kept in
# <cache folder>. JOBS=N limits the builds (default 2). Exits 77, with the
# reason, when git is missing or the source is no git repository.
#
#   tests/system/readme-path-check.sh <repository> <cache folder>
set -euo pipefail

if [ "${1:-}" = --inner ]; then
    steps=$2
    cd "$3"
    fail() { echo "FAILED ($(id -un)): $*"; exit 1; }
    ok() { echo "ok   ($(id -un)) $*"; }
    runCheck() {
        RUN_CHECK=1 scripts/run.sh >"$HOME/run.log" 2>&1 || { tail -20 "$HOME/run.log"; fail "$1: scripts/run.sh"; }
        for program in build-run/ui/brindlewick build-run/cli/brindlewick-cli; do
            [ -f "$program" ] && [ -x "$program" ] || fail "$1: no $program"
        done
        grep -q '^run check: ' "$HOME/run.log" || fail "$1: run.sh did not start the window"
        ok "$1: run.sh built both programs in build-run/ and the window came up"
    }
    # The tests the normal build finds, by name.
    testNames() { ctest --preset normal -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }

    runCheck "first run"
    [ ! -e build ] || fail "run.sh made build/, the tests' build"
    [ "$steps" = all ] || exit 0

    # Each test preset of the project, pointed at run.sh's build, which
    # holds no test.
    presets=$(python3 -c 'import json; print(" ".join(p["name"] for p in json.load(open("CMakePresets.json"))["testPresets"]))')
    python3 - "$presets" >CMakeUserPresets.json <<'PY'
import json, sys
print(json.dumps({"version": 6, "testPresets": [
    {"name": "empty-" + p, "inherits": p, "configurePreset": "run"} for p in sys.argv[1].split()]}))
PY
    for preset in $presets; do
        status=0
        ctest --preset "empty-$preset" >"$HOME/empty.log" 2>&1 || status=$?
        [ "$status" -ne 0 ] || { cat "$HOME/empty.log"; fail "the $preset test preset passed with no test"; }
        grep -q 'No tests were found' "$HOME/empty.log" || { cat "$HOME/empty.log"; fail "the $preset test preset: $status"; }
    done
    rm CMakeUserPresets.json
    ok "every test preset ($presets) fails on a build with no test"

    cmake --preset normal >"$HOME/normal.log" 2>&1 || { tail -20 "$HOME/normal.log"; fail "cmake --preset normal"; }
    cmake --build --preset normal -j "$JOBS" >>"$HOME/normal.log" 2>&1 \
        || { tail -20 "$HOME/normal.log"; fail "the normal build"; }
    before=$(testNames)
    grep -qx layer_direction <<<"$before" || fail "the normal preset finds no layer_direction test"
    grep -q '^ui_' <<<"$before" || fail "the normal preset finds no window test"
    ok "the normal preset built build/ and finds its $(wc -l <<<"$before") tests"

    runCheck "second run"
    cmake --preset normal >"$HOME/normal.log" 2>&1 || { tail -20 "$HOME/normal.log"; fail "cmake --preset normal after run.sh"; }
    grep -qx 'BRINDLEWICK_BUILD_TESTS:BOOL=ON' build/CMakeCache.txt || fail "build/ lost its tests"
    cmake --build --preset normal -j "$JOBS" >>"$HOME/normal.log" 2>&1 \
        || { tail -20 "$HOME/normal.log"; fail "the normal build after run.sh"; }
    [ "$(testNames)" = "$before" ] || fail "after run.sh the normal preset finds other tests: $(diff <(echo "$before") <(testNames) | head)"
    ctest --preset normal -R '^layer_direction$' >"$HOME/ctest.log" 2>&1 || { cat "$HOME/ctest.log"; fail "layer_direction"; }
    ok "after run.sh again, build/ still builds and runs the same tests"
    exit 0
fi

repository=${1:?repository}
cache=${2:?cache folder}
command -v git >/dev/null || { echo "SKIPPED: git is not installed"; exit 77; }
revision=$(git -c safe.directory='*' -C "$repository" rev-parse --verify HEAD 2>/dev/null) \
    || { echo "SKIPPED: $repository is not a git repository with a commit"; exit 77; }
jobs=${JOBS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$cache"

# A fresh copy of HEAD, owned by user, with a HOME of its own; then the
# steps there as user, with nothing of this environment but PATH.
copyAndRun() {
    local user=$1 steps=$2 place=$work/$1
    mkdir -p "$place/home"
    git -c safe.directory='*' clone --quiet --no-checkout "$repository" "$place/copy"
    git -C "$place/copy" -c advice.detachedHead=false checkout --quiet "$revision"
    local as=() launcher=()
    if command -v ccache >/dev/null; then
        launcher=(CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR="$cache/$user")
        mkdir -p "$cache/$user"
    fi
    if [ "$user" != "$(id -un)" ]; then
        chown -R "$user:" "$place"
        [ -z "${launcher[*]}" ] || chown -R "$user:" "$cache/$user"
        as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
    fi
    "${as[@]}" env -i PATH="$PATH" HOME="$place/home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 JOBS="$jobs" \
        "${launcher[@]}" bash "$0" --inner "$steps" "$place/copy"
}

if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    copyAndRun nobody all
    copyAndRun root run
else
    [ "$(id -u)" -ne 0 ] || echo "note: no setpriv or no user nobody; the path runs as root only"
    copyAndRun "$(id -un)" all
fi
echo "ok: the README's path from a fresh copy of $revision"

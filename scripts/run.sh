#!/usr/bin/env bash
# Installs what building and running needs, builds both programs
# (build-run/ui/brindlewick and build-run/cli/brindlewick-cli) and starts
# the window with the arguments given. The tests' build is build/
# (scripts/test.sh); this one builds no tests and leaves that one alone.
# JOBS=N limits the parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh

scripts/deps.sh run
cmake --preset run
cmake --build --preset run -j "$jobs"
exec build-run/ui/brindlewick "$@"

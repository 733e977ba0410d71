#!/usr/bin/env bash
# Installs what is missing, builds Brindlewick and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)" --target brindlewick
exec build/ui/brindlewick "$@"

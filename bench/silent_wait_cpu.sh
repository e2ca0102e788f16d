#!/usr/bin/env bash
# CPU use of the real link backends while a unit is silent (target: under 2%
# of one core). Usage: bench/silent_wait_cpu.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
seconds="${1:-10}"
build="${2:-build}"
cd "$(dirname "$0")/.."
cmake --build "$build" --target orvo_silent_wait >/dev/null
"$build/bench/orvo_silent_wait" "$seconds"

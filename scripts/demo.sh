#!/usr/bin/env bash
# The demo: installs only what it needs, builds only orvo-update, orvo-pack
# and orvo-sim (into build-demo, through the compiler cache), and updates a
# simulated unit (AN1310 bootloader, 16 KiB of firmware) over a
# pseudo-terminal in real time, showing the updater's log and progress.
# scripts/demo.sh 851 uses the AN851 bootloader instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup-deps.sh demo
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# Neither optimised nor with debug information, so that a cold build needs
# less compiler time; the demo's update is paced by the unit, not by the
# updater's speed.
cmake -S "$root" -B build-demo -G Ninja -DCMAKE_BUILD_TYPE= -DORVO_TESTS=OFF \
  -DORVO_BENCH=OFF -DORVO_GUI=OFF >/dev/null
cmake --build build-demo --target orvo-update orvo-pack orvo-sim
protocol="${1:-1310}"
work="$(mktemp -d)"
echo "== demo: protocol $protocol in $work (about a minute)"
bash scripts/sim-update.sh build-demo "$protocol" "$work" --timeout 300

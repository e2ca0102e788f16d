#!/usr/bin/env bash
# The demo: installs only what it needs, builds only orvo-update, orvo-pack
# and orvo-sim (into build-demo, through the compiler cache), and updates a
# simulated unit (AN1310 bootloader, 16 KiB of firmware) over a
# pseudo-terminal in real time, showing the updater's log and progress.
# scripts/demo.sh 851 uses the AN851 bootloader instead;
# scripts/demo.sh --build-only stops after the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup-deps.sh demo
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# Neither optimised nor with debug information, and a unity build (sixteen
# sources a compiler run), so that a cold build needs little compiler time;
# the demo's update is paced by the unit, not by the updater's speed.
cmake -S "$root" -B build-demo -G Ninja -DCMAKE_BUILD_TYPE= -DORVO_TESTS=OFF \
  -DORVO_BENCH=OFF -DORVO_GUI=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
cmake --build build-demo --target orvo-update orvo-pack orvo-sim
[ "${1:-}" = --build-only ] && exit 0
protocol="${1:-1310}"
work="$(mktemp -d)"
echo "== demo: protocol $protocol in $work, each request paced by the unit's reply (--fast; about half a minute)"
bash scripts/sim-update.sh build-demo "$protocol" "$work" --timeout 300 --fast

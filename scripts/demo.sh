#!/usr/bin/env bash
# The demo: installs what it needs, builds everything, and updates a simulated
# unit (AN1310 bootloader, 16 KiB of firmware) over a pseudo-terminal in real
# time, showing the updater's log and progress. scripts/demo.sh 851 uses the
# AN851 bootloader instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup-deps.sh
bash scripts/build.sh build
protocol="${1:-1310}"
work="$(mktemp -d)"
echo "== demo: protocol $protocol in $work (about a minute)"
bash scripts/sim-update.sh build "$protocol" "$work" --timeout 300

#!/usr/bin/env bash
# Renders the desktop program's windows to PNG files without a display:
# scripts/gui-screenshots.sh [BUILD_DIR]  ->  BUILD_DIR/screenshots/*.png
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target orvo-gui-shots
QT_QPA_PLATFORM=offscreen "$build/gui/orvo-gui-shots" "$build/screenshots"

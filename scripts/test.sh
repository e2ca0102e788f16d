#!/usr/bin/env bash
# Builds and runs every test: the include floors and format checks, the normal
# build, the Windows cross-build under Wine, the AddressSanitizer +
# UndefinedBehaviorSanitizer build and a short fuzz run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup-deps.sh
# Every build below goes through the compiler cache; paths are taken
# relative to the checkout, so another clone of the same sources hits too.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

echo "== include floors"
bash scripts/check-floors.sh

echo "== format check"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== the demo's unity build (a name in an anonymous namespace used by two files of a target breaks it)"
bash scripts/demo.sh --build-only

echo "== build and test"
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j2

echo "== install and Debian package"
bash scripts/package-test.sh build

echo "== Windows cross-build and tests under Wine"
bash scripts/windows-test.sh build

echo "== real-time update against a simulated unit on a pseudo-terminal"
bash scripts/sim-update.sh build 1310 "$(mktemp -d)" --timeout 300 >/dev/null

echo "== the same update with --fast: memory and log as in the exact pacing"
bash scripts/fast-update-test.sh build 1310

echo "== window screenshots (build/screenshots)"
bash scripts/gui-screenshots.sh

echo "== sanitizer build and test"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=ON -DORVO_BENCH=OFF \
  -DORVO_GUI=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2

echo "== fuzz smoke"
bash scripts/fuzz.sh 10
echo "== all tests passed"

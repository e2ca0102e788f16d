#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, when they are missing:
#   scripts/setup-deps.sh [GROUP...]      (default: every group)
# Groups: demo (build orvo-update, orvo-pack and orvo-sim and run the demo),
# test (adds what the tests, the window, the benchmarks and the fuzzers need),
# windows (the MinGW-w64 cross-build and Wine), gui-test (the window's
# screenshots and acceptance run on a virtual display).
# On a Debian 12 minbase root the demo group comes to 82 packages, about 96 MB
# to fetch and 363 MB installed, most of it g++ and CMake.
set -euo pipefail

demo=(
  g++ cmake ninja-build pkg-config ccache
  libudev-dev libhidapi-dev libasio-dev srecord
)
# build-essential brings dpkg-dev, whose dpkg-shlibdeps the Debian package needs.
test=(
  build-essential git python3 libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format qt6-base-dev librsvg2-bin iproute2
  desktop-file-utils appstream shared-mime-info
)
windows=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 socat)
gui_test=(xvfb xauth xdotool imagemagick)

groups=("$@")
((${#groups[@]})) || groups=(demo test windows gui-test)
packages=()
for group in "${groups[@]}"; do
  case "$group" in
    demo) packages+=("${demo[@]}") ;;
    test) packages+=("${demo[@]}" "${test[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    gui-test) packages+=("${gui_test[@]}") ;;
    *)
      echo "setup-deps: unknown group '$group' (demo, test, windows, gui-test)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 and runs them under Wine:
#   scripts/windows-test.sh [LINUX-BUILD-DIR]      (default: build)
# 1. the test program orvo_tests.exe (platform-neutral tests and the Win32
#    backend tests; the serial ones on two Wine COM ports that socat joins);
# 2. orvo-update.exe --help;
# 3. a full update by orvo-update.exe over a Wine COM port backed by a
#    pseudo-terminal, with orvo-sim (from the Linux build) as the unit.
# Wine runs in its own prefix under build-win/. Its COM ports are only the
# ones made here, all numbered 33 and up: the host's serial devices are kept
# away from every port number the tests could use.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
linux_build="$(realpath -m "${1:-build}")"
win="$root/build-win"
bash scripts/setup-deps.sh
started=$SECONDS

echo "== cross-build (MinGW-w64)"
if [ ! -f "$win/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_GUI=OFF -DORVO_FUZZ=OFF -DORVO_BENCH=OFF >/dev/null
fi
cmake --build "$win" --target orvo-update orvo_tests
if [ ! -x "$linux_build/sim/tool/orvo-sim" ] || [ ! -x "$linux_build/tools/orvo-pack" ]; then
  cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$linux_build" --target orvo-sim orvo-pack
fi

export WINEPREFIX="$win/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
dosdevices="$WINEPREFIX/dosdevices"
pids=()
source "$root/scripts/lib/sim_unit.sh"
sim_unit_start_limit=5
cleanup() {
  sim_unit_stop
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
}
trap cleanup EXIT

echo "== Wine prefix $WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 600 wine wineboot --init >/dev/null 2>&1
  # Wine maps the host's serial devices to the lowest free COM numbers.
  # Taking every number 1..255 for "no device" leaves them nothing below 256.
  reg="$win/wine-ports.reg"
  { printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for n in $(seq 1 255); do printf '"COM%d"=""\r\n' "$n"; done; } >"$reg"
  timeout 300 wine regedit /S "$(winepath -w "$reg")"
  wineserver -w
fi
wineserver -p >/dev/null 2>&1  # one server for every run below
# Starting Wine maps the ports again; after that no COM link but ours remains.
timeout 300 wine "$win/tests/orvo_tests.exe" --gtest_list_tests >/dev/null  # warm-up
find "$dosdevices" -maxdepth 1 -name 'com*' -exec rm -f {} +
# Refuses to go on while any COM port of the prefix leads to a host device.
guard_ports() {
  local link
  for link in "$dosdevices"/com*; do
    [ -L "$link" ] || continue
    case "$(readlink "$link")" in
      /dev/pts/*) ;;
      *) echo "refusing: $link leads to $(readlink "$link")" >&2; exit 1 ;;
    esac
  done
}
guard_ports

ptys=()
pair_log="$win/com-pair.log"
socat -d -d pty,raw,echo=0 pty,raw,echo=0 2>"$pair_log" &
pids+=($!)
for _ in $(seq 100); do
  mapfile -t ptys < <(sed -n 's/.*PTY is \(\/dev\/pts\/[0-9]*\).*/\1/p' "$pair_log")
  [ "${#ptys[@]}" -ge 2 ] && break
  sleep 0.1
done
[ "${#ptys[@]}" -ge 2 ] || { echo "socat made no pseudo-terminal pair" >&2; exit 1; }
ln -sfn "${ptys[0]}" "$dosdevices/com35"
ln -sfn "${ptys[1]}" "$dosdevices/com36"

guard_ports
echo "== orvo_tests.exe under Wine"
ORVO_TEST_COM_PAIR="COM35,COM36" timeout 900 wine "$win/tests/orvo_tests.exe" --gtest_brief=1 \
  2>&1 | tr -d '\r' | tee "$win/orvo_tests.log" | grep -v '^$' | tail -n 25
grep -q '^\[  PASSED  \]' "$win/orvo_tests.log" && ! grep -q '^\[  FAILED  \]' "$win/orvo_tests.log"

echo "== orvo-update.exe --help under Wine"
timeout 300 wine "$win/cli/orvo-update.exe" --help | tr -d '\r' | head -n 3

echo "== full update over Wine's COM33 with orvo-sim on a pseudo-terminal"
work="$(mktemp -d)"
samples="$root/tools/samples"
pack_sample "$linux_build/tools/orvo-pack" "$work/zufa.eec" "$samples/header-1310-674.txt"
sim_unit_start "$work" "$linux_build/sim/tool/orvo-sim" unit --protocol 1310 --device-id 674 \
  --flash-out "$work/unit.bin" || { echo "$sim_unit_error" >&2; exit 1; }
ln -sfn "$sim_tty" "$dosdevices/com33"
guard_ports
# The converter is named by its COM port: the converter driver then runs
# over the Win32 serial backend (no D2XX DLL needed).
status=0
(cd "$work" && ORVO_FTDI_DEVICES="COM33=ORVOSIM1:0403:6001" \
  timeout 600 wine "$win/cli/orvo-update.exe" -C . --timeout 300) \
  | tr -d '\r' >"$work/update.out" || status=$?
sim_unit_stop
rm -f "$dosdevices/com33"
tail -n 4 "$work/update.out"
srec_cat "$samples/firmware.hex" -Intel -crop 0x800 0x4800 -fill 0xFF 0x800 0x4800 \
  -offset -0x800 -o "$work/expected.bin" -Binary
dd if="$work/unit.bin" of="$work/written.bin" bs=1 skip=$((0x800)) count=$((0x4000)) status=none
if cmp -s "$work/expected.bin" "$work/written.bin"; then
  echo "memory: equal"
else
  echo "memory: DIFFERENT"
  status=1
fi
[ "$status" -eq 0 ] || { echo "orvo-update.exe failed ($status)" >&2; exit 1; }
echo "== Windows tests passed in $((SECONDS - started)) s"

#!/usr/bin/env bash
# Runs one real-time update against a simulated unit on a pseudo-terminal:
#   scripts/sim-update.sh BUILD-DIR PROTOCOL WORK-DIR [orvo-update options...]
# Builds zufa.eec from the sample firmware into WORK-DIR, starts orvo-sim,
# runs orvo-update, stops the simulator and checks the unit's memory against
# the firmware. Prints "memory: equal" or "memory: DIFFERENT".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; protocol="$2"; work="$3"; shift 3
samples="$root/tools/samples"
mkdir -p "$work"
header="$samples/header-1310-674.txt"
[ "$protocol" = 851 ] && header="$samples/header-851.txt"
source "$root/scripts/lib/sim_unit.sh"
sim_unit_start_limit=5
pack_sample "$build/tools/orvo-pack" "$work/zufa.eec" "$header"

trap sim_unit_stop EXIT
sim_unit_start "$work" "$build/sim/tool/orvo-sim" unit --protocol "$protocol" --device-id 674 \
  --flash-out "$work/unit.bin" || { echo "$sim_unit_error" >&2; exit 1; }
tty="$sim_tty"

status=0
export ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001"
if [ -n "${ORVO_TIME_FILE:-}" ]; then
  # Measuring: the updater's own wall and CPU seconds go to ORVO_TIME_FILE.
  TIMEFORMAT='%R %U %S'
  { time "$build/cli/orvo-update" -C "$work" "$@" 2>"$work/update.err" || status=$?; } \
    2>"$work/time.raw"
  read -r wall user sys <"$work/time.raw"
  python3 -c "print($wall, $user + $sys)" >"$ORVO_TIME_FILE"
else
  "$build/cli/orvo-update" -C "$work" "$@" || status=$?
fi
sim_unit_stop
trap - EXIT

# The unit's program memory over the package's range, against the firmware.
srec_cat "$samples/firmware.hex" -Intel -crop 0x800 0x4800 -fill 0xFF 0x800 0x4800 \
  -offset -0x800 -o "$work/expected.bin" -Binary
dd if="$work/unit.bin" of="$work/written.bin" bs=1 skip=$((0x800)) count=$((0x4000)) \
  status=none
if cmp -s "$work/expected.bin" "$work/written.bin"; then
  echo "memory: equal"
else
  echo "memory: DIFFERENT"
  [ "$status" -eq 0 ] && status=1
fi
exit "$status"

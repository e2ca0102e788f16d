#!/usr/bin/env bash
# A real-time display update, protocol 100, through a pseudo-terminal against
# `orvo-sim display`, with the controller's XON/XOFF pausing the sender.
# Reports the wall time against the floor that the update's own waits impose:
#
#   floor = P + K x 50 ms + L
#   P  fixed pauses: 3 x 40 ms (connect, enable, reboot exchanges), 100 ms
#      after the wake, 100 ms before the model query, 2000 ms after the last
#      chunk, 2000 ms before the checksum query                 = 4320 ms
#   K  ticks that do no I/O and so last a whole period: state 0, the 50-tick
#      countdown of state 4 and its baud-rate tick, state 15, the arming
#      ticks of states 17 and 18, state 20                      = 56 ticks
#   L  line time of the image and the two marker bytes at the baud rate:
#      (size + 2) x 10 bits / baud
#
# Everything else (replies, prompt reads that end at their time-out, the
# controller's flash write rate behind XOFF) is the controller's and comes on
# top. Usage: bench/display_update.sh [BUILD_DIR]; MODEL (1), SIZE (65536),
# BAUD (19200) and WRITE_RATE (the controller's flash bytes per second, 1500)
# from the environment; KEEP=1 keeps the work folder.
set -euo pipefail
build="${1:-build}"
model="${MODEL:-1}"
size="${SIZE:-65536}"
baud="${BAUD:-19200}"
write_rate="${WRITE_RATE:-1500}"
cd "$(dirname "$0")/.."
root="$PWD"
cmake --build "$build" --target orvo-sim orvo-update orvo-pack >/dev/null

work="$(mktemp -d)"
source "$root/scripts/lib/sim_unit.sh"
sim_unit_start_limit=5
cleanup() {
  sim_unit_stop
  if [[ -n "${KEEP:-}" ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The image (marker of the model first) and the package naming it.
python3 - "$work" "$model" "$size" <<'PY'
import sys
work, model, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = bytearray(((i * 31 + 17) >> 1) & 0xFF for i in range(size))
data[0:2] = b"\xEC\xFE" if model == 3 else b"\xEB\xFE"
open(f"{work}/slcd.bin", "wb").write(data)

def line(address, payload):
    body = address + payload
    check = (0x100 - (sum(body.encode()) & 0xFF)) & 0xFF
    return f":{body}{check:02X}"

open(f"{work}/plain.txt", "w").write(
    "Offset: 0800\n" "End Address: 7FFF\n" "DeviceID: 674\n" "Processor: slcd.bin\n"
    f"RebootCmd:  {line('01', 'BOOT')}\n" f"ConnectCmd:  {line('00', 'ID?')}\n"
    "ErrorReplyText: ERR\n" f"EnableCmd:{line('01', 'PWD=1234')}\n"
    "CommandEndCode: D\n" "BootLoader Protocol: 100\n")
PY
"$build/tools/orvo-pack" build -o "$work/zufa.eec" "$work/plain.txt" 2>/dev/null

sim_unit_start "$work" "$root/$build/sim/tool/orvo-sim" display --model "$model" --baud "$baud" \
  --write-rate "$write_rate" --once --flash-out "$work/flash.bin" || echo "$sim_unit_error" >&2
pty="$sim_tty"

start=$(date +%s.%N)
status=0
(cd "$work" && ORVO_FTDI_DEVICES="$pty=SLCDSIM:0403:6001" \
  "$root/$build/cli/orvo-update" --timeout 600 >"$work/update.log" 2>&1) || status=$?
end=$(date +%s.%N)
sim_unit_wait

cat "$work/update.log"
cat "$work/sim.err"
python3 - "$work" "$size" "$baud" "$start" "$end" "$status" <<'PY'
import sys
work, size, baud = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
start, end, status = float(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6])
image = open(f"{work}/slcd.bin", "rb").read()
flash = open(f"{work}/flash.bin", "rb").read()
log = open(f"{work}/update.log", encoding="utf-8", errors="replace").read()
pauses = 3 * 0.040 + 0.100 + 0.100 + 2.000 + 2.000
ticks = 56 * 0.050
line = (size + 2) * 10 / baud
floor = pauses + ticks + line
wall = end - start
print(f"exit status {status}; \"Update Complete!\" {'seen' if 'Update Complete!' in log else 'MISSING'}; "
      f"flash {'equals' if flash[:size] == image else 'DIFFERS FROM'} the image")
print(f"floor {floor:.2f} s = pauses {pauses:.2f} + ticks {ticks:.2f} + line {line:.2f} "
      f"({size} + 2 bytes at {baud} baud)")
print(f"wall  {wall:.2f} s ({wall / floor:.2f} x floor, {wall - floor:.2f} s above)")
ok = status == 0 and "Update Complete!" in log and flash[:size] == image
sys.exit(0 if ok else 1)
PY

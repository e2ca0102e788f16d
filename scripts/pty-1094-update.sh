#!/usr/bin/env bash
# Updates a simulated AN1094 unit in real time over a pseudo-terminal:
# orvo-sim plays the unit behind a pty, orvo-update finds it through
# ORVO_SERIAL_PORTS and connects it with --port.
#
#   scripts/pty-1094-update.sh [ORVO-UPDATE ORVO-SIM ORVO-PACK]
#
# The binaries default to those of build/. Exit status 0 when the update
# ended with "Reset Unit...Done!" and the unit's memory holds the package.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
update="${1:-$root/build/cli/orvo-update}"
sim="${2:-$root/build/sim/tool/orvo-sim}"
pack="${3:-$root/build/tools/orvo-pack}"

work="$(mktemp -d)"
source "$root/scripts/lib/sim_unit.sh"
sim_unit_start_limit=10
trap 'sim_unit_stop; rm -rf "$work"' EXIT

# ":" + address + payload + the two's complement of the characters' sum.
command_line() {
  local text="$1$2" sum=0 i
  for ((i = 0; i < ${#text}; i++)); do
    sum=$((sum + $(printf '%d' "'${text:i:1}")))
  done
  printf ':%s%02X' "$text" $(((256 - sum % 256) % 256))
}

# One Intel HEX data record of instructions (low byte first, zero phantom byte).
hex_record() {
  local offset=$1 data=$2 sum n i
  n=$((${#data} / 2))
  sum=$((n + (offset >> 8) + (offset & 255)))
  for ((i = 0; i < ${#data}; i += 2)); do sum=$((sum + 16#${data:i:2})); done
  printf ':%02X%04X00%s%02X\n' "$n" "$offset" "$data" $(((256 - sum % 256) % 256))
}

{
  echo "Offset: 0"
  echo "End Address: 7FFF"
  echo "DeviceID: 19759"
  echo "Processor: PIC24FJ64"
  echo "RebootCmd:  $(command_line 01 BOOT)"
  echo "ConnectCmd:  $(command_line 00 'ID?')"
  echo "ErrorReplyText: ERR"
  echo "EnableCmd:$(command_line 01 PWD=1234)"
  echo "CommandEndCode: D"
  echo "BootLoader Protocol: 1094"
  # Row 0 (its jump is replaced by the unit's own), rows 30 and 31.
  hex_record 0 "0002040000000000112233004455660077880000AABBCC00"
  for ((a = 0xF00; a < 0x1000; a += 16)); do
    hex_record "$a" "$(printf '%02X%02X%02X00' $((a & 255)) $(((a >> 4) & 255)) 0x5A)$(printf '%02X%02X%02X00' $(((a + 1) & 255)) 0x11 0x22)$(printf '%02X%02X%02X00' 0x33 0x44 $((a >> 8)))$(printf '%02X%02X%02X00' 0x66 0x77 0x88)"
  done
  echo ":00000001FF"
} >"$work/plain.txt"
"$pack" build -o "$work/zufa.eec" "$work/plain.txt"

sim_unit_start "$work" "$sim" unit --protocol 1094 --device-id 0x4D2F --once \
  --flash-out "$work/unit.bin" || { echo "FAIL: $sim_unit_error"; exit 1; }
pty="$sim_tty"
echo "unit on $pty"

set +e
ORVO_SERIAL_PORTS="$pty" timeout 120 "$update" -C "$work" --port "$pty" --timeout 100 \
  </dev/null | tee "$work/log.txt"
status=${PIPESTATUS[0]}
set -e
sim_unit_wait

echo "orvo-update exit status: $status"
grep -q "Reset Unit...Done!" "$work/log.txt" || { echo "FAIL: no reset"; exit 1; }
[[ $status -eq 0 ]] || { echo "FAIL: exit status $status"; exit 1; }
# Row 30, first instruction, as the unit stores it (low byte first).
row30=$(od -An -tx1 -j $((30 * 96)) -N 3 "$work/unit.bin" | tr -d ' \n')
[[ "$row30" == "00f05a" ]] || { echo "FAIL: row 30 holds $row30"; exit 1; }
row0=$(od -An -tx1 -N 9 "$work/unit.bin" | tr -d ' \n')
[[ "$row0" == "000104000000112233" ]] || { echo "FAIL: row 0 holds $row0"; exit 1; }
echo "PASS: unit updated, memory checked"

#!/usr/bin/env bash
# orvo-update --watch and --all against several orvo-sim units in real time
# (orvo-sim --count, each unit on its own pseudo-terminal with its own serial
# number):
#   1. --watch updates the three units at once, one line per finished unit;
#      SIGTERM (Ctrl-C) then stops watching: exit 0, the table, three logs
#      named with the converter's serial number, every memory equal;
#   2. --watch again, SIGTERM while the units update: the updates go on;
#      a second SIGTERM aborts them, exit 4, every log "-aborted";
#   3. --all, SIGTERM while the units update: every update is aborted at
#      once, exit 4.
# SIGTERM stands for Ctrl-C: an asynchronous job of a script ignores SIGINT.
#
#   scripts/multi-process-test.sh ORVO-UPDATE ORVO-SIM ORVO-PACK
#
# Exit status 0 when every case holds. Every wait is bounded.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
update="${1:-$root/build/cli/orvo-update}"
sim="${2:-$root/build/sim/tool/orvo-sim}"
pack="${3:-$root/build/tools/orvo-pack}"
source "$root/scripts/lib/sim_unit.sh"

work="$(mktemp -d)"
fleet_pid=""
update_pid=""
cleanup() {
  [[ -n "$update_pid" ]] && kill -KILL "$update_pid" 2>/dev/null
  if [[ -n "$fleet_pid" ]]; then
    kill -INT "$fleet_pid" 2>/dev/null || true
    wait "$fleet_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [[ -f "$work/out" ]] && tail -15 "$work/out"
  exit 1
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.2 s until it holds.
wait_for() {
  local limit="$1" i
  shift
  for ((i = 0; i < limit * 5; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
lines_with() { [[ "$(grep -c -- "$2" "$1" 2>/dev/null || true)" -ge "$3" ]]; }
# Ends orvo-update within 20 s; its status in `status`.
wait_update() {
  wait_for 20 bash -c "! kill -0 $update_pid 2>/dev/null" || fail "orvo-update did not end"
  status=0
  wait "$update_pid" || status=$?
  update_pid=""
}

pack_sample "$pack" "$work/zufa.eec" "$sim_unit_samples/header-1310-674.txt"
"$sim" unit --count 3 --protocol 1310 --device-id 674 --flash-out "$work/f.bin" \
  >"$work/fleet" 2>"$work/fleet.err" &
fleet_pid=$!
wait_for 30 lines_with "$work/fleet" ORVOSIM 3 || fail "orvo-sim named no terminals"
devices="$(paste -sd, "$work/fleet")"

echo "1. --watch, three units, then Ctrl-C"
XDG_STATE_HOME="$work/state1" ORVO_FTDI_DEVICES="$devices" \
  "$update" --watch -C "$work" --timeout 300 >"$work/out" 2>&1 &
update_pid=$!
wait_for 150 lines_with "$work/out" "succeeded after" 3 || fail "three units did not finish"
kill -TERM "$update_pid"
wait_update
echo "   exit status $status"
[[ $status -eq 0 ]] || fail "exit status $status"
grep -q "stopped watching" "$work/out" || fail "no 'stopped watching'"
for n in 1 2 3; do
  grep -Eq "^converter ORVOSIM0$n +succeeded" "$work/out" || fail "no table row for unit $n"
  ls "$work/state1/orvo-updater/orvo-update-converter-ORVOSIM0$n-"*-succeeded.log >/dev/null ||
    fail "no log of unit $n"
  cmp -s "$work/f.bin-$n" "$work/f.bin-1" || fail "memory of unit $n differs"
done
[[ -s "$work/f.bin-1" ]] || fail "no memory written"

echo "2. --watch, Ctrl-C while the units update, then Ctrl-C again"
XDG_STATE_HOME="$work/state2" ORVO_FTDI_DEVICES="$devices" \
  "$update" --watch -C "$work" --timeout 300 >"$work/out" 2>&1 &
update_pid=$!
wait_for 30 lines_with "$work/out" "Connecting to System!" 3 || fail "the units did not start"
kill -TERM "$update_pid"
wait_for 10 lines_with "$work/out" "stopped watching; 3 update(s) finish" 1 ||
  fail "no 'stopped watching; 3 update(s) finish'"
sleep 1
kill -0 "$update_pid" 2>/dev/null || fail "orvo-update ended after the first Ctrl-C"
grep -q "aborted" "$work/out" && fail "an update was aborted by the first Ctrl-C"
kill -TERM "$update_pid"
wait_update
echo "   exit status $status"
[[ $status -eq 4 ]] || fail "exit status $status"
[[ "$(ls "$work/state2/orvo-updater/"*-aborted.log | wc -l)" -eq 3 ]] || fail "not three aborted logs"

echo "3. --all, Ctrl-C while the units update"
XDG_STATE_HOME="$work/state3" ORVO_FTDI_DEVICES="$devices" \
  "$update" --all -C "$work" --timeout 300 >"$work/out" 2>&1 &
update_pid=$!
# Left in their bootloaders by case 2, the units go straight to the erase.
wait_for 30 lines_with "$work/out" "Erasing, Please Wait" 3 || fail "the units did not start"
kill -TERM "$update_pid"
wait_update
echo "   exit status $status"
[[ $status -eq 4 ]] || fail "exit status $status"
[[ "$(ls "$work/state3/orvo-updater/"*-aborted.log | wc -l)" -eq 3 ]] || fail "not three aborted logs"
echo "all cases hold"

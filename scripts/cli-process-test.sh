#!/usr/bin/env bash
# orvo-update as a careless user runs it, against orvo-sim units on
# pseudo-terminals:
#   1. stdout is a pipe whose reader leaves after the first byte: the update
#      still succeeds (exit 0) and its log ends "succeeded";
#   2. the unit's bootloader never answers, --timeout 8: the limit passes
#      inside the version request's retries (about 20 s within one tick), and
#      the run ends with exit 5 and a "-timedout.log";
#   3. --log-file /dev/full: the write error is reported once on stderr and
#      the update still succeeds;
#   4. the bootloader never answers and SIGTERM comes (as Ctrl-C would; an
#      asynchronous job of a script ignores SIGINT): exit 4, "-aborted.log".
#
#   scripts/cli-process-test.sh ORVO-UPDATE ORVO-SIM ORVO-PACK
#
# Exit status 0 when every case holds. Every wait is bounded.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
update="${1:-$root/build/cli/orvo-update}"
sim="${2:-$root/build/sim/tool/orvo-sim}"
pack="${3:-$root/build/tools/orvo-pack}"
samples="$root/tools/samples"

work="$(mktemp -d)"
sim_pid=""
stop_sim() {
  if [[ -n "$sim_pid" ]]; then
    kill -INT "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
trap 'stop_sim; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$pack" build -o "$work/zufa.eec" --header "$samples/header-1310-674.txt" \
  --hex "$samples/firmware.hex" >/dev/null

# Starts orvo-sim with the given arguments; sets `tty` to its pseudo-terminal.
start_sim() {
  "$sim" "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/sim.out" ]] && break
    sleep 0.05
  done
  tty="$(head -n 1 "$work/sim.out")"
  [[ -n "$tty" ]] || fail "orvo-sim did not start"
}

# The one log file a run left in the state folder `$1`.
only_log() {
  local logs=("$1"/orvo-updater/*.log)
  [[ ${#logs[@]} -eq 1 && -f "${logs[0]}" ]] || fail "expected one log in $1: ${logs[*]}"
  echo "${logs[0]}"
}

echo "1. stdout closed early"
start_sim unit --protocol 1310 --device-id 674
set +e
XDG_STATE_HOME="$work/state1" ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001" \
  timeout 120 "$update" -C "$work" --timeout 100 </dev/null 2>"$work/err1" | head -c 1 >/dev/null
status=${PIPESTATUS[0]}
set -e
stop_sim
log="$(only_log "$work/state1")"
echo "   exit status $status, log $(basename "$log")"
[[ $status -eq 0 ]] || fail "exit status $status"
[[ "$log" == *-succeeded.log ]] || fail "log named $(basename "$log")"
grep -qx "ended: succeeded" "$log" || fail "the log does not end succeeded"

echo "2. a silent bootloader and --timeout 8"
# The unit's application answers and reboots; what then holds the line
# answers nothing at all. The version request starts 5 s after the reboot.
start_sim display --model 1 --fault silent --device-id 674
set +e
started=$(date +%s.%N)
XDG_STATE_HOME="$work/state2" ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001" \
  timeout 120 "$update" -C "$work" --timeout 8 </dev/null >"$work/out2" 2>"$work/err2"
status=$?
ended=$(date +%s.%N)
set -e
stop_sim
log="$(only_log "$work/state2")"
echo "   exit status $status after $(python3 -c "print(round($ended - $started, 1))") s," \
  "log $(basename "$log")"
[[ $status -eq 5 ]] || fail "exit status $status"
[[ "$log" == *-timedout.log ]] || fail "log named $(basename "$log")"
grep -qx "ended: timedout" "$log" || fail "the log does not end timedout"
grep -q "timed out" "$work/err2" || fail "no 'timed out' on stderr"

echo "3. --log-file /dev/full"
start_sim unit --protocol 1310 --device-id 674
set +e
ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001" \
  timeout 120 "$update" -C "$work" --timeout 100 --log-file /dev/full </dev/null \
  >"$work/out3" 2>"$work/err3"
status=$?
set -e
stop_sim
reports=$(grep -c "cannot write the log file /dev/full" "$work/err3" || true)
echo "   exit status $status, $reports write error report(s)"
[[ $status -eq 0 ]] || fail "exit status $status"
[[ $reports -eq 1 ]] || fail "$reports reports of the write error: $(cat "$work/err3")"
grep -q "Update Complete!" "$work/out3" || fail "the update did not complete"

echo "4. a silent bootloader and SIGTERM"
start_sim display --model 1 --fault silent --device-id 674
XDG_STATE_HOME="$work/state4" ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001" \
  timeout 120 "$update" -C "$work" </dev/null >"$work/out4" 2>"$work/err4" &
update_pid=$!
# Stopped while the bootloader is being asked (or after 30 s at most).
for _ in $(seq 300); do
  grep -q "Rebooting System!" "$work/out4" 2>/dev/null && break
  sleep 0.1
done
sleep 2
interrupted=$(date +%s.%N)
kill -TERM "$update_pid" 2>/dev/null || true
set +e
wait "$update_pid"
status=$?
set -e
ended=$(date +%s.%N)
stop_sim
log="$(only_log "$work/state4")"
echo "   exit status $status, $(python3 -c "print(round($ended - $interrupted, 2))") s after" \
  "SIGTERM, log $(basename "$log")"
[[ $status -eq 4 ]] || fail "exit status $status"
[[ "$log" == *-aborted.log ]] || fail "log named $(basename "$log")"

echo "PASS"

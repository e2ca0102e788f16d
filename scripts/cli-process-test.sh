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
#      asynchronous job of a script ignores SIGINT): exit 4, "-aborted.log";
#   5. stdout (--json) is a pipe whose reader lives but never reads, as in
#      `| sleep 600`: the update still succeeds within the test's bound, its
#      log ends "succeeded", and stderr notes the dropped messages;
#   6. stdout and stderr are a terminal whose output is suspended, as Ctrl-S
#      does it: the update still succeeds and its log ends "succeeded";
#   7. the package named by a relative path, under another name, from a
#      folder without zufa.eec, --timeout 4: the update starts from that file
#      and the log names it by its full path and hash.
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
source "$root/scripts/lib/sim_unit.sh"
trap 'sim_unit_stop; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

pack_sample "$pack" "$work/zufa.eec" "$samples/header-1310-674.txt"

# Starts orvo-sim with the given arguments; sets `tty` to its pseudo-terminal.
start_sim() {
  sim_unit_start "$work" "$sim" "$@" || fail "$sim_unit_error"
  tty="$sim_tty"
}

# The one log file a run left in the state folder `$1`.
only_log() {
  local logs=("$1"/orvo-updater/*.log)
  [[ ${#logs[@]} -eq 1 && -f "${logs[0]}" ]] || fail "expected one log in $1: ${logs[*]}"
  echo "${logs[0]}"
}

# The run in state folder `$1` ended with exit 0 and a log that says it
# succeeded and holds "Update Complete!".
expect_succeeded() {
  log="$(only_log "$1")"
  echo "   exit status $status, log $(basename "$log")"
  [[ $status -eq 0 ]] || fail "exit status $status"
  [[ "$log" == *-succeeded.log ]] || fail "log named $(basename "$log")"
  grep -qx "ended: succeeded" "$log" || fail "the log does not end succeeded"
  grep -q "Update Complete!" "$log" || fail "the log has no 'Update Complete!'"
}

echo "1. stdout closed early"
start_sim unit --protocol 1310 --device-id 674
set +e
XDG_STATE_HOME="$work/state1" ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001" \
  timeout 120 "$update" -C "$work" --timeout 100 </dev/null 2>"$work/err1" | head -c 1 >/dev/null
status=${PIPESTATUS[0]}
set -e
sim_unit_stop
expect_succeeded "$work/state1"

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
sim_unit_stop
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
sim_unit_stop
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
sim_unit_stop
log="$(only_log "$work/state4")"
echo "   exit status $status, $(python3 -c "print(round($ended - $interrupted, 2))") s after" \
  "SIGTERM, log $(basename "$log")"
[[ $status -eq 4 ]] || fail "exit status $status"
[[ "$log" == *-aborted.log ]] || fail "log named $(basename "$log")"

# Runs orvo-update (the arguments) against the unit at `$tty` with state
# folder `$1`, its output on a reader that lives but never reads: `pipe`,
# stdout a pipe of one page (the least a pipe holds: filled early); `tty`,
# stdout and stderr a terminal whose output is suspended as Ctrl-S does.
# Sets `status`: the exit status, 124 when still running at the test's bound.
run_unread() {
  local state="$1" mode="$2"
  shift 2
  set +e
  XDG_STATE_HOME="$state" ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001" \
    python3 - "$mode" "$update" -C "$work" --timeout 100 "$@" <<'PY'
import fcntl, os, pty, subprocess, sys, termios
mode, argv = sys.argv[1], sys.argv[2:]
if mode == "pipe":
    F_SETPIPE_SZ = 1031
    held, out = os.pipe()
    fcntl.fcntl(out, F_SETPIPE_SZ, 4096)
    err = None
else:
    held, out = pty.openpty()
    termios.tcflow(out, termios.TCOOFF)
    err = out
update = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
os.close(out)
try:
    status = update.wait(timeout=120)
except subprocess.TimeoutExpired:
    update.kill()
    update.wait()
    print("   held until the test's bound")
    status = 124
os.close(held)  # never read
sys.exit(status)
PY
  status=$?
  set -e
}

echo "5. stdout (--json) a pipe that is never read"
start_sim unit --protocol 1310 --device-id 674
run_unread "$work/state5" pipe --json 2>"$work/err5"
sim_unit_stop
expect_succeeded "$work/state5"
grep -q "console messages were dropped" "$work/err5" || fail "no note of dropped messages"

echo "6. a terminal with its output suspended (Ctrl-S), with the progress bar"
start_sim unit --protocol 1310 --device-id 674
run_unread "$work/state6" tty
sim_unit_stop
expect_succeeded "$work/state6"

echo "7. a package named by path"
mkdir -p "$work/packages" "$work/elsewhere"
cp "$work/zufa.eec" "$work/packages/unit v2.eec"
update_path="$(realpath "$update")"  # run from another folder
start_sim unit --protocol 1310 --device-id 674
set +e
(cd "$work/elsewhere" && XDG_STATE_HOME="$work/state7" ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001" \
  timeout 60 "$update_path" "../packages/unit v2.eec" --timeout 4 </dev/null >"$work/out7" 2>&1)
status=$?
set -e
sim_unit_stop
log="$(only_log "$work/state7")"
echo "   exit status $status, log $(basename "$log")"
[[ $status -eq 5 ]] || fail "exit status $status: $(cat "$work/out7")"
hash="$(sha256sum "$work/packages/unit v2.eec" | cut -d' ' -f1)"
grep -qxF "package: $work/packages/unit v2.eec sha256 $hash" "$log" ||
  fail "the log does not name the package in full: $(grep '^package:' "$log")"
grep -q "Read Data File Header!" "$log" || fail "the update did not start from the package"

echo "PASS"

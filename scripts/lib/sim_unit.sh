# shellcheck shell=bash disable=SC2034  # sim_tty and the rest are the caller's
# A simulated unit for the scripts that run the updater in real time:
# pack the sample firmware, start orvo-sim, wait until it names its
# pseudo-terminal, stop it (bounded) when done. Sourced, not run:
#
#   source "$root/scripts/lib/sim_unit.sh"
#   pack_sample "$pack" "$work/zufa.eec" "$samples/header-1310-674.txt"
#   sim_unit_start "$work" "$sim" unit --protocol 1310 --device-id 674 ||
#     { echo "$sim_unit_error" >&2; exit 1; }
#   ... "$sim_tty" ...
#   sim_unit_stop
#
# Limits, in seconds, that a script may set before the calls:
#   sim_unit_start_limit  for orvo-sim to name its terminal (30: a loaded
#                         machine, a parallel test run, starts it slowly)
#   sim_unit_stop_limit   for it to end once asked (10), then it is killed:
#                         no script waits for it beyond its own bound.

sim_unit_start_limit=${sim_unit_start_limit:-30}
sim_unit_stop_limit=${sim_unit_stop_limit:-10}
sim_unit_samples="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/samples" && pwd)"
sim_pid=""
sim_tty=""
sim_unit_error=""

# pack_sample ORVO-PACK OUT HEADER: zufa.eec of the sample firmware under HEADER.
pack_sample() {
  "$1" build -o "$2" --header "$3" --hex "$sim_unit_samples/firmware.hex" >/dev/null
}

# sim_unit_start DIR ORVO-SIM ARGS...: starts ORVO-SIM ARGS, its output in
# DIR/sim.out and DIR/sim.err; sets sim_pid and sim_tty (the first line it
# prints). When no line comes within the limit, or the simulator ends first,
# it is stopped, sim_unit_error says why and the status is 1.
sim_unit_start() {
  local out="$1/sim.out" err="$1/sim.err" i
  shift
  sim_tty=""
  sim_unit_error=""
  # Made before the start: the child opens them only when it runs.
  : >"$out"
  : >"$err"
  "$@" >"$out" 2>"$err" &
  sim_pid=$!
  for ((i = 0; i < sim_unit_start_limit * 10; i++)); do
    [[ "$(wc -l <"$out")" -ge 1 ]] && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  sim_tty="$(head -n 1 "$out")"
  if [[ -z "$sim_tty" ]]; then
    sim_unit_error="orvo-sim did not start: $(cat "$err")"
    sim_unit_stop
    return 1
  fi
}

# Ends the simulator: SIGINT (it then writes its --flash-out file), SIGKILL
# after the stop limit. Nothing to do when none runs.
sim_unit_stop() {
  [[ -n "$sim_pid" ]] || return 0
  kill -INT "$sim_pid" 2>/dev/null || true
  sim_unit_ended || kill -KILL "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
}

# Waits up to the stop limit for the simulator to end by itself (one started
# with --once ends with its session), then stops it.
sim_unit_wait() {
  [[ -n "$sim_pid" ]] || return 0
  sim_unit_ended || true
  sim_unit_stop
}

# Whether the simulator ended within the stop limit.
sim_unit_ended() {
  local i
  for ((i = 0; i < sim_unit_stop_limit * 10; i++)); do
    kill -0 "$sim_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

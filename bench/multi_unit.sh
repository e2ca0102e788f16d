#!/usr/bin/env bash
# Several units at once, real time: orvo-update --all over N simulated 1310
# units (orvo-sim --count N, each on its own pseudo-terminal with its own
# serial number), against one unit in the same run. Prints, per row, the wall
# time, the CPU time of orvo-update (user + system, getrusage of the child),
# the CPU share per unit of one core, the wall ratio against the single unit,
# and whether every unit's memory equals the single unit's after its update.
#   bench/multi_unit.sh [BUILD-DIR] [COUNT...]   (default: build 8)
#   extra orvo-update options in ORVO_MULTI_OPTIONS (e.g. "--fast")
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(8)
source "$root/scripts/lib/sim_unit.sh"
work="$(mktemp -d)"
fleet_pid=""
cleanup() {
  if [[ -n "$fleet_pid" ]]; then
    kill -INT "$fleet_pid" 2>/dev/null || true
    wait "$fleet_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
pack_sample "$build/tools/orvo-pack" "$work/zufa.eec" "$sim_unit_samples/header-1310-674.txt"

# run COUNT: starts COUNT units, updates them all, stops them; leaves
# "wall cpu status" in $work/run-COUNT and the memories in $work/COUNT/f.bin-*.
run() {
  local count="$1" dir="$work/$1" i
  mkdir -p "$dir"
  : >"$dir/fleet.out"
  "$build/sim/tool/orvo-sim" unit --count "$count" --protocol 1310 --device-id 674 \
    --flash-out "$dir/f.bin" >"$dir/fleet.out" 2>"$dir/fleet.err" &
  fleet_pid=$!
  for ((i = 0; i < 300; i++)); do
    [[ "$(wc -l <"$dir/fleet.out")" -ge "$count" ]] && break
    sleep 0.1
  done
  # shellcheck disable=SC2086  # the options are words
  python3 - "$build/cli/orvo-update" "$work" "$dir" "$(paste -sd, "$dir/fleet.out")" \
    ${ORVO_MULTI_OPTIONS:-} >"$dir/measure" <<'PY'
import os, resource, subprocess, sys, time
update, work, out, devices = sys.argv[1:5]
env = dict(os.environ, ORVO_FTDI_DEVICES=devices, XDG_STATE_HOME=os.path.join(out, "state"))
start = time.monotonic()
r = subprocess.run([update, "--all", "-C", work, "--timeout", "600"] + sys.argv[5:], env=env,
                   stdout=open(os.path.join(out, "update.out"), "w"), stderr=subprocess.STDOUT)
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(wall, usage.ru_utime + usage.ru_stime, r.returncode)
PY
  kill -INT "$fleet_pid"
  wait "$fleet_pid" || true
  fleet_pid=""
}

run 1
read -r one_wall one_cpu one_status <"$work/1/measure"
printf '%-6s %8s %8s %12s %10s %6s %s\n' units wall_s cpu_s cpu_per_unit wall_ratio exit memory
printf '%-6s %8.2f %8.3f %11.2f%% %10s %6s %s\n' 1 "$one_wall" "$one_cpu" \
  "$(python3 -c "print(100 * $one_cpu / $one_wall)")" 1.000 "$one_status" \
  "$([[ -s "$work/1/f.bin-1" ]] && echo reference || echo MISSING)"
for count in "${counts[@]}"; do
  run "$count"
  read -r wall cpu status <"$work/$count/measure"
  memory=equal
  for ((i = 1; i <= count; i++)); do
    cmp -s "$work/$count/f.bin-$i" "$work/1/f.bin-1" || memory="DIFFERENT(unit $i)"
  done
  printf '%-6s %8.2f %8.3f %11.2f%% %10.3f %6s %s\n' "$count" "$wall" "$cpu" \
    "$(python3 -c "print(100 * $cpu / $wall / $count)")" \
    "$(python3 -c "print($wall / $one_wall)")" "$status" "$memory"
done

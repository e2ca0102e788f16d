#!/usr/bin/env bash
# Real-time reference updates against orvo-sim on a pseudo-terminal, against
# the least time the same update needs (orvo-update-floor: the updater's waits
# and 50 ms ticks, the pauses of its exchanges, and the unit's replies at
# 19200 baud). Prints wall time, floor, their ratio and orvo-update's CPU time.
#   bench/serial_update.sh [BUILD-DIR] [PROTOCOL...]   (default: build 1310 851)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
protocols=("$@")
[ ${#protocols[@]} -gt 0 ] || protocols=(1310 851)

printf '%-9s %8s %8s %7s %9s %8s %s\n' protocol wall_s floor_s ratio cpu_s cpu_pct memory
for protocol in "${protocols[@]}"; do
  work="$(mktemp -d)"
  # Wall and CPU time of the whole update, measured around the updater alone.
  python3 - "$root" "$build" "$protocol" "$work" >"$work/measure" <<'PY'
import os, resource, subprocess, sys, time
root, build, protocol, work = sys.argv[1:5]
env = dict(os.environ, ORVO_TIME_FILE=os.path.join(work, "times"))
r = subprocess.run(["bash", os.path.join(root, "scripts/sim-update.sh"), build, protocol, work,
                    "--timeout", "600"], env=env, capture_output=True, text=True)
memory = "equal" if "memory: equal" in r.stdout else "DIFFERENT"
ok = "Update Complete!" in r.stdout
print(memory if ok else "FAILED", open(os.path.join(work, "times")).read().strip())
PY
  read -r memory wall cpu <"$work/measure"
  floor="$("$build/bench/orvo-update-floor" "$work" 674 | cut -d' ' -f1)"
  python3 -c "
w, f, c = $wall, $floor, $cpu
print('%-9s %8.2f %8.2f %7.3f %9.3f %7.2f%% %s' % ('$protocol', w, f, w / f, c, 100 * c / w, '$memory'))"
  rm -rf "$work"
done

#!/usr/bin/env bash
# The long fuzz run: every libFuzzer target for RUNS executions (default ten
# million), two at a time, in a build with UndefinedBehaviorSanitizer only
# (several times faster than with AddressSanitizer; the short run in the test
# command keeps AddressSanitizer). Logs and corpora go to build-fuzz-long/.
#   scripts/fuzz-long.sh [RUNS [TARGET...]]      (default: every target)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-10000000}"
out="$root/build-fuzz-long"
CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$out" -DORVO_FUZZ=ON \
  -DORVO_FUZZ_SANITIZERS=undefined -DORVO_TESTS=OFF -DORVO_BENCH=OFF -DORVO_GUI=OFF
mkdir -p "$out/logs"
run_one() {
  local name="$1" corpus="$out/corpus/$1"
  mkdir -p "$corpus"
  nice -n 10 "$out/fuzz/$name" -runs="$runs" -print_final_stats=1 \
    -artifact_prefix="$out/logs/$name-" "$corpus" "$root/fuzz/seeds/$name" \
    >"$out/logs/$name.log" 2>&1 || {
    echo "$name: FAILED, see $out/logs/$name.log"
    return 1
  }
  echo "$name: $(grep -a 'stat::number_of_executed_units' "$out/logs/$name.log")"
}
export -f run_one
export out runs root
shift || true
# The slowest targets first, so that the two lanes end close together.
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_package_reader fuzz_pack_check fuzz_datagram fuzz_display_reply fuzz_com_reply
    fuzz_hid_report fuzz_boot_reply)
fi
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'run_one {}'

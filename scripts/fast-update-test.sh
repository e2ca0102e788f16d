#!/usr/bin/env bash
# The reference update of each serial path in real time against orvo-sim,
# once in the exact pacing and once with --fast:
#
#   scripts/fast-update-test.sh BUILD-DIR [PATH...]  (1310 851 8512 1094 nvm 100 150)
#
# Each run must succeed; the fast run must leave the unit's memory as the
# exact run left it (for 1310, 851 and 8512 also equal to the firmware over
# 0x800-0x47FF, for the display paths 100 and 150 the display's flash equal
# to the image) and log the same lines in the same order. Prints one line per
# path with both wall times; exit status 1 when any check fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
shift
paths=("$@")
[ ${#paths[@]} -gt 0 ] || paths=(1310 851 8512 1094 nvm)
pack="$build/tools/orvo-pack"
source "$root/scripts/lib/sim_unit.sh"
source "$root/scripts/lib/serial_packages.sh"
sim_unit_start_limit=10
work=""
trap 'sim_unit_stop; [ -z "$work" ] || rm -rf "$work"' EXIT

# run PATH PACING: one update into $work/PACING/; prints its wall seconds.
run() {
  local path="$1" pacing="$2" dir="$work/$2" protocol link status=0 start end
  local -a extra=(--timeout 600)
  [ "$pacing" = fast ] && extra+=(--fast)
  mkdir -p "$dir"
  cp "$work/zufa.eec" "$dir/"
  [ ! -f "$work/slcd.bin" ] || cp "$work/slcd.bin" "$dir/"
  protocol="$("$pack" dump "$dir/zufa.eec" | sed -n 's/^BootLoader Protocol: *\([0-9]*\).*/\1/p')"
  link="$("$pack" paths | awk -F '\t' -v p="$protocol" '$1 == p { print $3 }')"
  # The unit speaks the path's serial bootloader; AN1310 where it has none.
  case "$protocol" in 851 | 8512) sim_protocol=851 ;; 1094) sim_protocol=1094 ;; *) sim_protocol=1310 ;; esac
  local device_id
  device_id="$("$pack" dump "$dir/zufa.eec" | sed -n 's/^DeviceID: *\([0-9]*\).*/\1/p')"
  local -a unit=(unit --protocol "$sim_protocol" --device-id "$device_id")
  # The display paths: a unit that hands the line to its display controller.
  case "$protocol" in 100 | 150) unit=(display --model 1) ;; esac
  sim_unit_start "$dir" "$build/sim/tool/orvo-sim" "${unit[@]}" --flash-out "$dir/unit.bin" \
    --once || { echo "$sim_unit_error" >&2; return 1; }
  start=$(date +%s.%N)
  if [ "$link" = com-port ]; then
    ORVO_FTDI_DEVICES="" ORVO_SERIAL_PORTS="$sim_tty" "$build/cli/orvo-update" -C "$dir" \
      --port "$sim_tty" "${extra[@]}" </dev/null >"$dir/update.log" 2>&1 || status=$?
  else
    ORVO_FTDI_DEVICES="$sim_tty=ORVOSIM1:0403:6001" "$build/cli/orvo-update" -C "$dir" \
      "${extra[@]}" </dev/null >"$dir/update.log" 2>&1 || status=$?
  fi
  end=$(date +%s.%N)
  sim_unit_wait
  python3 -c "print('%.2f' % ($end - $start))"
  return "$status"
}

failed=0
for path in "${paths[@]}"; do
  work="$(mktemp -d)"
  serial_package "$pack" "$work" "$path"
  verdict=ok
  exact_s="$(run "$path" exact)" || verdict="exact run failed"
  fast_s="$(run "$path" fast)" || verdict="fast run failed"
  if [ "$verdict" = ok ] && ! cmp -s "$work/exact/unit.bin" "$work/fast/unit.bin"; then
    verdict="memory differs from the exact run"
  fi
  if [ "$verdict" = ok ] && ! diff -q "$work/exact/update.log" "$work/fast/update.log" >/dev/null; then
    verdict="log differs from the exact run"
    diff "$work/exact/update.log" "$work/fast/update.log" | head -20 >&2 || true
  fi
  case "$path" in
    1310 | 851 | 8512)
      srec_cat "$sim_unit_samples/firmware.hex" -Intel -crop 0x800 0x4800 -fill 0xFF 0x800 0x4800 \
        -offset -0x800 -o "$work/expected.bin" -Binary
      dd if="$work/fast/unit.bin" of="$work/written.bin" bs=1 skip=$((0x800)) count=$((0x4000)) \
        status=none
      if [ "$verdict" = ok ] && ! cmp -s "$work/expected.bin" "$work/written.bin"; then
        verdict="memory differs from the firmware"
      fi ;;
    100 | 150)
      dd if="$work/fast/unit.bin" of="$work/written.bin" bs=1 count="$(stat -c %s "$work/slcd.bin")" \
        status=none
      if [ "$verdict" = ok ] && ! cmp -s "$work/slcd.bin" "$work/written.bin"; then
        verdict="display flash differs from the image"
      fi ;;
  esac
  echo "$path: exact ${exact_s:-?} s, fast ${fast_s:-?} s: $verdict"
  [ "$verdict" = ok ] || failed=1
  rm -rf "$work"
  work=""
done
exit "$failed"

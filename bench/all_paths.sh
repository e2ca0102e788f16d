#!/usr/bin/env bash
# The reference update of every path in real time, in both pacings, against
# the least time it needs. Prints one table row per path:
#   exact_s  wall seconds of the default (exact) pacing
#   fast_s   wall seconds with --fast (reply-driven pacing)
#   wire_s   what the bytes on the line and the unit's own work need: the
#            bytes orvo-sim heard and sent, each at the line speed it crossed
#            at (10 bits a byte), plus the unit's modelled reply delays,
#            erases, writes and reboots (orvo-sim's "wire:" report of the
#            fast run)
#   floor_s  orvo-update-floor: the exact pacing on the virtual clock against
#            a unit that answers at once (the updater's own waits and ticks)
#   x/wire   exact_s / wire_s and fast_s / wire_s
#   cpu      the updater's CPU seconds in the fast run, and their share of it
#
#   bench/all_paths.sh [BUILD-DIR] [PATH...]
#
# Paths: 1310 851 nvm (a converter on a pseudo-terminal, orvo-sim unit),
# 8512 1094 (the COM port on a pseudo-terminal, chosen with --port),
# 1310-115200 (1310 with --boot-baud 115200 in both pacings), hid
# (in-process on the real clock, see bench/hid_realtime.cpp), eth (orvo-update
# and orvo-sim ethernet in two network namespaces joined through a bridge, made
# by scripts/ethernet-netns-test.sh; needs root, else the row is skipped; the
# image has ETH_IMAGE_BYTES bytes, 16384), window (not a row: the desktop
# window's event-loop lateness during a real-time 1310 update, offscreen,
# see bench/window_latency.cpp; ORVO_FAST=1 turns on the window's "Fast
# pacing"). Default: all.
# A runner that knows its wire time writes it, in seconds, to $work/wire
# (the serial rows take it from orvo-sim, hid from its replay, eth from
# orvo-sim ethernet); without one the column shows "-".
# FLOOR_ONLY=1 prints the floors alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
shift || true
paths=("$@")
[ ${#paths[@]} -gt 0 ] || paths=(1310 851 8512 1094 nvm 1310-115200 hid eth window)
eth_bytes="${ETH_IMAGE_BYTES:-16384}"
samples="$root/tools/samples"
update="$build/cli/orvo-update"
sim="$build/sim/tool/orvo-sim"
pack="$build/tools/orvo-pack"
floor_tool="$build/bench/orvo-update-floor"
window_tool="$build/bench/orvo-window-latency"

work=""
source "$root/scripts/lib/sim_unit.sh"
source "$root/scripts/lib/serial_packages.sh"
sim_unit_start_limit=5
cleanup() {
  sim_unit_stop
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT

# Writes zufa.eec for PATH into the work folder.
make_package() {
  case "$1" in
    1310 | 1310-115200) serial_package "$pack" "$work" 1310 ;;
    hid) serial_header_for 8750 | sed 's/^Offset: .*/Offset: 1000/' >"$work/header.txt"
         "$pack" build -o "$work/zufa.eec" --header "$work/header.txt" \
           --hex "$samples/firmware.hex" >/dev/null 2>&1 ;;
    eth) printf '%s\n' "Offset: 0" "End Address: FFFF" "DeviceID: 0" "Processor: image.bin" \
           "RebootCmd:  BOOT" "ConnectCmd:  :00C0" "ErrorReplyText: ERR" "EnableCmd:PWD=4711" \
           "CommandEndCode: D" "BootLoader Protocol: 180" >"$work/plain.txt"
         head -c "$eth_bytes" /dev/urandom >"$work/image.bin"
         "$pack" build -o "$work/zufa.eec" "$work/plain.txt" >/dev/null ;;
    *) serial_package "$pack" "$work" "$1" ;;
  esac
}

# The window's event-loop lateness during a real-time 1310 update; prints
# "worst_ms p99_ms mean_ms samples update_s outcome".
run_window() {
  make_package 1310
  start_unit
  (cd "$work" && QT_QPA_PLATFORM=offscreen ORVO_FTDI_DEVICES="$sim_tty=ORVOSIM1:0403:6001" \
    "$window_tool" "$work" </dev/null 2>"$work/window.err") || true
  sim_unit_stop
}

# The value of a header line of the package in the work folder.
package_field() {
  "$pack" dump "$work/zufa.eec" | sed -n "s/^$1: *\([0-9A-Fa-f]*\).*/\1/p"
}

# Column N of the path table's row for PROTOCOL (orvo-pack paths: protocol,
# name, link, bootloader, body, first state, states).
path_column() {
  "$pack" paths | awk -F '\t' -v p="$1" -v n="$2" '$1 == p { print $n }'
}

# Starts orvo-sim for the package in the work folder: the unit speaks the
# package's serial bootloader, AN1310 where the path has none. Its
# pseudo-terminal in sim_tty; what did not start is said on stderr, and the
# update then fails on its row.
start_unit() {
  local protocol
  protocol="$(package_field 'BootLoader Protocol')"
  case "$(path_column "$protocol" 4)" in
    an1310 | an851 | an1094) ;;
    *) protocol="$("$pack" paths | awk -F '\t' '$4 == "an1310" { print $1; exit }')" ;;
  esac
  sim_unit_start "$work" "$sim" unit --protocol "$protocol" --device-id "$(package_field DeviceID)" \
    --once || echo "$sim_unit_error" >&2
}

# Runs the update of PATH in real time in PACING (exact or fast); prints
# "wall cpu status" and leaves the run's wire time in $work/wire: orvo-sim's
# for the serial rows; the device's USB frames and own work for hid; the
# frames at 10 Mbit/s and the unit's own work for eth.
run_update() {
  local path="$1" pacing="$2" tty status=0
  local pace="$pacing"
  local -a extra=()
  [ "$pacing" = fast ] && extra+=(--fast)
  [ "$path" = 1310-115200 ] && extra+=(--boot-baud 115200)
  rm -f "$work/wire"
  if [ "$path" = hid ]; then
    local hid_args=(--unit-times)
    [ "$pace" = fast ] && hid_args+=(--fast)
    "$build/bench/orvo-hid-realtime" "$work" "${hid_args[@]}" >"$work/hid.out" 2>&1 || status=$?
    read -r wall cpu _ wire <"$work/hid.out"
    echo "$wire" >"$work/wire"
    echo "$wall $cpu $status"
    return
  fi
  if [ "$path" = eth ]; then
    local eth_args=""
    [ "$pace" = fast ] && eth_args=--fast
    ORVO_ETH_IMAGE_BYTES="$eth_bytes" ORVO_ETH_TIME_FILE="$work/time.raw" ORVO_ETH_TIMEOUT=900 \
      ORVO_ETH_UPDATE_ARGS="$eth_args" ORVO_ETH_WIRE_FILE="$work/wire" \
      "$root/scripts/ethernet-netns-test.sh" "$build" >"$work/eth.out" 2>&1 || status=$?
    read -r wall user sys <"$work/time.raw"
    echo "$wall $(python3 -c "print($user + $sys)") $status"
    return
  fi
  start_unit
  tty="$sim_tty"
  TIMEFORMAT='%R %U %S'
  case "$(path_column "$(package_field 'BootLoader Protocol')" 3)" in
    com-port)
      { time ORVO_FTDI_DEVICES="" ORVO_SERIAL_PORTS="$tty" "$update" -C "$work" --port "$tty" \
          --timeout 900 "${extra[@]}" </dev/null >"$work/update.log" 2>&1 || status=$?; } \
        2>"$work/time.raw" ;;
    *)
      { time ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001" "$update" -C "$work" --timeout 900 \
          "${extra[@]}" </dev/null >"$work/update.log" 2>&1 || status=$?; } 2>"$work/time.raw" ;;
  esac
  sim_unit_stop
  sed -n 's/^orvo-sim: wire: .* wire \([0-9.]*\) s$/\1/p' "$work/sim.err" >"$work/wire"
  [ -s "$work/wire" ] || rm -f "$work/wire"
  read -r wall user sys <"$work/time.raw"
  echo "$wall $(python3 -c "print($user + $sys)") $status"
}

echo "load before: $(uptime)"
printf '%-12s %8s %8s %8s %8s %8s %8s %7s %7s %s\n' path exact_s fast_s wire_s floor_s \
  exact/w fast/w cpu_s cpu_pct status
window_line=""
for path in "${paths[@]}"; do
  work="$(mktemp -d)"
  if [ "$path" = window ]; then
    [ -z "${FLOOR_ONLY:-}" ] && window_line="$(run_window)"
    rm -rf "$work"
    work=""
    continue
  fi
  if [ "$path" = eth ] && [ "$(id -u)" -ne 0 ]; then
    echo "eth    skipped: the network namespaces need root"
    rm -rf "$work"
    work=""
    continue
  fi
  make_package "$path"
  read -r floor floor_outcome < <("$floor_tool" "$work" "$(package_field DeviceID)" || true)
  if [ -n "${FLOOR_ONLY:-}" ]; then
    echo "$path floor $floor $floor_outcome"
    rm -rf "$work"
    continue
  fi
  read -r wall cpu status < <(run_update "$path" exact)
  read -r fast_wall fast_cpu fast_status < <(run_update "$path" fast)
  wire="$(cat "$work/wire" 2>/dev/null || echo nan)"
  python3 -c "
w, f, wire, fl, c = $wall, $fast_wall, float('$wire'), $floor, $fast_cpu
ratio = lambda a: '-' if wire != wire else '%.3f' % (a / wire)
ok = $status == 0 and $fast_status == 0
print('%-12s %8.2f %8.2f %8s %8.2f %8s %8s %7.3f %6.2f%% %s' % ('$path', w, f,
      '-' if wire != wire else '%.2f' % wire, fl, ratio(w), ratio(f), c, 100 * c / f,
      'ok' if ok else 'FAILED (exit $status exact, $fast_status fast)'))"
  rm -rf "$work"
  work=""
done
if [ -n "$window_line" ]; then
  read -r worst p99 mean samples seconds outcome <<<"$window_line"
  echo "window event-loop lateness during a real-time 1310 update" \
    "($([ "${ORVO_FAST:-}" = 1 ] && echo "fast pacing, ")$seconds s, $outcome):" \
    "worst $worst ms, 99th percentile $p99 ms, mean $mean ms over $samples samples"
fi
echo "load after: $(uptime)"

#!/usr/bin/env bash
# Real-time Ethernet update across network namespaces made here: the updater
# (orvo-update) in one, the simulated unit (orvo-sim ethernet) in another,
# joined by a bridge on a private range (scripts/lib/netns.sh). Broadcast and
# multicast stay inside these namespaces; nothing is sent from the machine's own.
#
# usage: scripts/ethernet-netns-test.sh BUILD_DIR [SIM OPTIONS...]
# Exit status 0 passed, 1 failed, 77 skipped (no permission for ip netns).
#
# ORVO_ETH_IMAGE_BYTES sets the image's size (100). ORVO_ETH_TIME_FILE, when
# set, names a file that receives "wall_s user_s system_s" of orvo-update
# (measured by /usr/bin/time inside the updater's namespace). ORVO_ETH_TIMEOUT
# bounds the update in seconds (60, well inside the test's own limit).
# ORVO_ETH_UPDATE_ARGS adds arguments to orvo-update (--fast). ORVO_ETH_WIRE_FILE,
# when set, receives the least time the run needs, in seconds: the frames the
# unit saw and sent at ORVO_ETH_LINK_BPS (10000000, a 10 Mbit/s unit) plus the
# unit's own work (bootloader start, erase, writes, reply delays).
set -uo pipefail

build="$(cd "${1:?usage: $0 BUILD_DIR [SIM OPTIONS...]}" && pwd)"
shift
source "$(dirname "$0")/lib/netns.sh"
netns_programs "$build"

netns_setup || exit $?
netns_node host 10.77.0.1 || fail "cannot make the updater's namespace"
netns_node unit 10.77.0.2 || fail "cannot make the unit's namespace"
work="$netns_work"

# The package (protocol 180) and its image (100 bytes unless set).
netns_pack_ethernet "$pack" "$work/zufa.eec" "$password" BOOT || fail "cannot build the package"
head -c "${ORVO_ETH_IMAGE_BYTES:-100}" /dev/urandom > "$work/image.bin"

netns_sim_start unit "$sim" --ip 10.77.0.2 --enable "$password" --reboot BOOT --once \
  --memory-out "$work/memory.bin" "$@" || fail "$netns_error"
sim_pid=$netns_last_pid

timer=()
if [ -n "${ORVO_ETH_TIME_FILE:-}" ]; then
  [ -x /usr/bin/time ] || fail "ORVO_ETH_TIME_FILE needs /usr/bin/time"
  timer=(/usr/bin/time -f "%e %U %S" -o "$ORVO_ETH_TIME_FILE")
fi
read -r -a extra <<<"${ORVO_ETH_UPDATE_ARGS:-}"
netns_in host "${timer[@]}" "$update" -C "$work" --json --target K450 --timeout "${ORVO_ETH_TIMEOUT:-60}" \
  "${extra[@]}" > "$work/update.json" 2> "$work/update.err"
status=$?
echo "orvo-update exit status: $status"
netns_sim_wait "$sim_pid" || echo "orvo-sim did not end by itself after the update"

if grep -q "${password#PWD=}" "$work/update.json" "$work/update.err"; then
  fail "the password appears in the updater's output"
fi
grep -q '"Update Complete!\\r\\n"' "$work/update.json" || {
  cat "$work/update.json" "$work/update.err"
  fail "no \"Update Complete!\" in the log"
}
[ "$status" -eq 0 ] || fail "orvo-update ended with status $status"
cmp -s "$work/image.bin" "$work/memory.bin" || fail "the unit's memory differs from the image"
grep -q "data messages ahead of their reply: 0$" "$work/unit.out" || {
  cat "$work/unit.out"
  fail "the updater sent a data message before the unit had answered the one before"
}
if [ -n "${ORVO_ETH_WIRE_FILE:-}" ]; then
  read -r frames line_bytes work_ms < <(sed -n \
    's/^wire: \([0-9]*\) frames, \([0-9]*\) line bytes, \([0-9]*\) ms unit work$/\1 \2 \3/p' \
    "$work/unit.out")
  [ -n "${work_ms:-}" ] || fail "orvo-sim did not report the wire figures"
  python3 -c "print('%.3f' % ($line_bytes * 8 / ${ORVO_ETH_LINK_BPS:-10000000} + $work_ms / 1000))" \
    > "$ORVO_ETH_WIRE_FILE"
fi
echo "PASS: Update Complete! over the namespaces; the unit's memory equals the image"

#!/usr/bin/env bash
# Real-time Ethernet update across two network namespaces made here: the
# updater (orvo-update) in one, the simulated unit (orvo-sim ethernet) in the
# other, joined by a veth pair on a private range. Broadcast and multicast
# stay inside these namespaces; nothing is sent from the machine's own.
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
update="$build/cli/orvo-update"
sim="$build/sim/tool/orvo-sim"
pack="$build/tools/orvo-pack"
password="PWD=4711"

tag="$$"
ns_host="orvo-host-$tag"
ns_unit="orvo-unit-$tag"
veth_host="ovh$tag"
veth_unit="ovu$tag"
work="$(mktemp -d)"
sim_pid=""

cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; fi
  ip netns del "$ns_host" 2>/dev/null
  ip netns del "$ns_unit" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v ip >/dev/null || skip "the ip tool (iproute2) is missing"
ip netns add "$ns_host" 2>/dev/null || skip "ip netns add is not permitted here"
ip netns add "$ns_unit" || fail "cannot add a second namespace"
ip link add "$veth_host" type veth peer name "$veth_unit" || skip "veth pairs are not permitted"
ip link set "$veth_host" netns "$ns_host" || fail "cannot move the veth end"
ip link set "$veth_unit" netns "$ns_unit" || fail "cannot move the veth end"

in_host() { ip netns exec "$ns_host" "$@"; }
in_unit() { ip netns exec "$ns_unit" "$@"; }

in_host ip link set lo up
in_unit ip link set lo up
in_host ip addr add 10.77.0.1/24 dev "$veth_host"
in_unit ip addr add 10.77.0.2/24 dev "$veth_unit"
in_host ip link set "$veth_host" up
in_unit ip link set "$veth_unit" up
# Broadcast and multicast leave by the veth: the only way out of these
# namespaces.
in_host ip route add default dev "$veth_host"
in_host ip route add 224.0.0.0/4 dev "$veth_host"
in_unit ip route add 224.0.0.0/4 dev "$veth_unit"

# The package (protocol 180) and a 100-byte image.
cat > "$work/plain.txt" <<PLAIN
Offset: 0
End Address: FFFF
DeviceID: 0
Processor: image.bin
RebootCmd:  BOOT
ConnectCmd:  :00C0
ErrorReplyText: ERR
EnableCmd:$password
CommandEndCode: D
BootLoader Protocol: 180
PLAIN
"$pack" build -o "$work/zufa.eec" "$work/plain.txt" >/dev/null 2>&1 ||
  fail "cannot build the package"
head -c "${ORVO_ETH_IMAGE_BYTES:-100}" /dev/urandom > "$work/image.bin"

in_unit "$sim" ethernet --ip 10.77.0.2 --enable "$password" --reboot BOOT --once \
  --memory-out "$work/memory.bin" "$@" > "$work/sim.out" 2> "$work/sim.err" &
sim_pid=$!
for _ in $(seq 1 50); do
  grep -q listening "$work/sim.out" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err"; fail "orvo-sim ended at start"; }
  sleep 0.1
done
grep -q listening "$work/sim.out" || fail "orvo-sim did not start listening"

timer=()
if [ -n "${ORVO_ETH_TIME_FILE:-}" ]; then
  [ -x /usr/bin/time ] || fail "ORVO_ETH_TIME_FILE needs /usr/bin/time"
  timer=(/usr/bin/time -f "%e %U %S" -o "$ORVO_ETH_TIME_FILE")
fi
read -r -a extra <<<"${ORVO_ETH_UPDATE_ARGS:-}"
in_host "${timer[@]}" "$update" -C "$work" --json --target K450 --timeout "${ORVO_ETH_TIMEOUT:-60}" \
  "${extra[@]}" > "$work/update.json" 2> "$work/update.err"
status=$?
echo "orvo-update exit status: $status"
wait "$sim_pid"
sim_pid=""

if grep -q "${password#PWD=}" "$work/update.json" "$work/update.err"; then
  fail "the password appears in the updater's output"
fi
grep -q '"Update Complete!\\r\\n"' "$work/update.json" || {
  cat "$work/update.json" "$work/update.err"
  fail "no \"Update Complete!\" in the log"
}
[ "$status" -eq 0 ] || fail "orvo-update ended with status $status"
cmp -s "$work/image.bin" "$work/memory.bin" || fail "the unit's memory differs from the image"
grep -q "data messages ahead of their reply: 0$" "$work/sim.out" || {
  cat "$work/sim.out"
  fail "the updater sent a data message before the unit had answered the one before"
}
if [ -n "${ORVO_ETH_WIRE_FILE:-}" ]; then
  read -r frames line_bytes work_ms < <(sed -n \
    's/^wire: \([0-9]*\) frames, \([0-9]*\) line bytes, \([0-9]*\) ms unit work$/\1 \2 \3/p' \
    "$work/sim.out")
  [ -n "${work_ms:-}" ] || fail "orvo-sim did not report the wire figures"
  python3 -c "print('%.3f' % ($line_bytes * 8 / ${ORVO_ETH_LINK_BPS:-10000000} + $work_ms / 1000))" \
    > "$ORVO_ETH_WIRE_FILE"
fi
echo "PASS: Update Complete! over the namespaces; the unit's memory equals the image"

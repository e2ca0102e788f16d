#!/usr/bin/env bash
# Several Ethernet units in one real-time run, across network namespaces made
# here (scripts/lib/netns.sh): the updater in one, three simulated units
# (orvo-sim ethernet) each in its own, all joined by a bridge. Broadcast and
# multicast stay inside these namespaces; nothing is sent from the machine's own.
#
# usage: scripts/ethernet-netns-multi-test.sh BUILD_DIR MODE [orvo-update ARGS...]
#   named  --all --target K451 --target 10.77.0.3: those two units are
#          updated, the third is left alone
#   all    --all --target all: every unit that answers the discovery
#   fault  --all --target all with the last unit reporting an error on a
#          data message: it fails, the other two succeed, exit status 1
#   fault-middle  the same fault in the second unit: it stays in its
#          bootloader, so the third unit's scan finds two units and refuses
#          ("More than 1 units...") without writing; exit status 1
# Each unit's memory is checked against the image, the outcome table and the
# exit status against the mode's expectation.
# Exit status 0 passed, 1 failed, 77 skipped (no permission for ip netns).
# ORVO_ETH_IMAGE_BYTES sets the image's size (2000).
set -uo pipefail

build="$(cd "${1:?usage: $0 BUILD_DIR MODE}" && pwd)"
mode="${2:?usage: $0 BUILD_DIR named|all|fault|fault-middle}"
shift 2
source "$(dirname "$0")/lib/netns.sh"
netns_programs "$build"

case "$mode" in
  named) targets=(--target K451 --target 10.77.0.3); updated=(1 2); faulty=0; expect_status=0 ;;
  all) targets=(--target all); updated=(1 2 3); faulty=0; expect_status=0 ;;
  fault) targets=(--target all); updated=(1 2); faulty=3; expect_status=1 ;;
  fault-middle) targets=(--target all); updated=(1); faulty=2; expect_status=1 ;;
  *) fail "unknown mode '$mode'" ;;
esac

netns_setup || exit $?
netns_node host 10.77.0.1 || fail "cannot make the updater's namespace"
work="$netns_work"
netns_pack_ethernet "$pack" "$work/zufa.eec" "$password" BOOT || fail "cannot build the package"
head -c "${ORVO_ETH_IMAGE_BYTES:-2000}" /dev/urandom >"$work/image.bin"

sim_pids=()
for n in 1 2 3; do
  address="10.77.0.$((n + 1))"
  netns_node "unit$n" "$address" || fail "cannot make unit $n's namespace"
  faults=()
  [ "$n" -eq "$faulty" ] && faults=(--data-error 3)
  netns_sim_start "unit$n" "$sim" --ip "$address" --name "K45$n" --unit-id "$((0x2A10 + n))" \
    --enable "$password" --reboot BOOT --once \
    --memory-out "$work/memory$n.bin" "${faults[@]}" || fail "$netns_error"
  sim_pids+=("$netns_last_pid")
done

# Plain output (not a terminal); each unit's log file in the work folder.
netns_in host env XDG_STATE_HOME="$work/state" "$update" -C "$work" --all "${targets[@]}" \
  --timeout 120 "$@" >"$work/update.out" 2>"$work/update.err" </dev/null
status=$?
echo "orvo-update exit status: $status"
# Units that were not updated are still running: stop them.
for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null; done
for pid in "${sim_pids[@]}"; do netns_sim_wait "$pid"; done

show() {
  echo "--- orvo-update stdout"; cat "$work/update.out"
  echo "--- orvo-update stderr"; cat "$work/update.err"
}
if grep -q "${password#PWD=}" "$work/update.out" "$work/update.err"; then
  fail "the password appears in the updater's output"
fi
[ "$status" -eq "$expect_status" ] || { show; fail "exit status $status, not $expect_status"; }

# The outcome table: one row per unit updated (by the name or address it was
# chosen by), in the order updated.
table="$(sed -n '/^unit  *outcome  *time/,$p' "$work/update.out")"
[ -n "$table" ] || { show; fail "no outcome table"; }
for n in 1 2 3; do
  memory="$work/memory$n.bin"
  if [[ " ${updated[*]} " == *" $n "* ]]; then
    cmp -s "$work/image.bin" "$memory" || { show; fail "unit $n's memory differs from the image"; }
    grep -q "data messages ahead of their reply: 0$" "$work/unit$n.out" ||
      fail "unit $n got a data message before it had answered the one before"
  elif [ "$n" -eq "$faulty" ]; then
    cmp -s "$work/image.bin" "$memory" && fail "unit $n reported an error yet holds the image"
  else
    [ ! -s "$memory" ] || fail "unit $n was written although it was not to be"
  fi
done
rows="$(tail -n +2 <<<"$table")"
case "$mode" in
  named) expected=$'ethernet K451 succeeded\nethernet 10.77.0.3 succeeded' ;;
  all) expected=$'ethernet 10.77.0.2 succeeded\nethernet 10.77.0.3 succeeded\nethernet 10.77.0.4 succeeded' ;;
  fault) expected=$'ethernet 10.77.0.2 succeeded\nethernet 10.77.0.3 succeeded\nethernet 10.77.0.4 failed' ;;
  fault-middle) expected=$'ethernet 10.77.0.2 succeeded\nethernet 10.77.0.3 failed\nethernet 10.77.0.4 failed' ;;
esac
got="$(awk '{print $1, $2, $3}' <<<"$rows")"
[ "$got" = "$expected" ] || { show; fail "outcome table rows: '$got', expected '$expected'"; }
# Each unit's own log file, named with the link and the unit.
for id in $(awk '{print $2}' <<<"$rows"); do
  ls "$work/state"/*/*"ethernet-$id"* >/dev/null 2>&1 || ls "$work/state"/*"ethernet-$id"* \
    >/dev/null 2>&1 || { find "$work/state"; fail "no log file for unit $id"; }
done
if [ "$mode" = fault-middle ]; then
  grep -q "ethernet 10.77.0.4: More than 1 units are under power on sequence" "$work/update.out" ||
    { show; fail "the third unit did not refuse the scan that found the second unit too"; }
  grep -q "ethernet 10.77.0.3 did not succeed and may still be in its bootloader" \
    "$work/update.err" || { show; fail "the run does not say why the units after unit 2 refuse"; }
fi
grep -q "one after another" "$work/update.err" "$work/update.out" ||
  fail "the run does not say that the units are updated one after another"
echo "PASS: $mode: $(wc -l <<<"$rows") units in the table, memory checked on every unit"

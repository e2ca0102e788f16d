#!/usr/bin/env bash
# Real-time Ethernet updates over a bad network, across network namespaces
# made here (scripts/lib/netns.sh): the updater (orvo-update) in one, the
# simulated unit (orvo-sim ethernet --lossy) in another. The unit's side of the
# sockets drops, duplicates, delays and reorders what the unit sends and loses
# some of what it receives, at random from a fixed seed. Broadcast and
# multicast stay inside these namespaces; nothing is sent from the machine's own.
#
# usage: scripts/ethernet-netns-lossy-test.sh BUILD_DIR
# Exit status 0 passed, 1 failed, 77 skipped (no permission for ip netns).
#
# Each run is judged as a user must be able to rely on it:
#   - exit status 0 and "Update Complete!" only with the unit's memory equal
#     to the image (and no data message sent ahead of its reply);
#   - otherwise exit status 1 (failed) with the failure named in the log, and
#     no "Update Complete!"; a network that loses nothing (no drop among the
#     faults) fails no run;
#   - never past the run's bound: orvo-update's own --timeout (status 5) is
#     counted as a hang, and so is the outer limit that kills it;
#   - the unit's memory always a prefix of the image: nothing written outside
#     it, nothing written twice or out of order.
# One line per run: seed, loss rate, pacing, outcome, seconds.
#
# ORVO_LOSSY_RUNS sets the runs as "SEED:PERCENT:PACING[:FAULTS] ..." (PACING
# exact or fast; FAULTS as orvo-sim's --lossy-faults, all four unless given);
# ORVO_ETH_IMAGE_BYTES the image's size (3072); ORVO_LOSSY_BOUND the seconds
# one update may take (60); ORVO_LOSSY_VERBOSE set shows every run's output.
set -uo pipefail

build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
source "$(dirname "$0")/lib/netns.sh"
netns_programs "$build"

# Runs that lose datagrams mostly fail (a lost data message or reply ends
# the transfer); runs that only repeat, delay and reorder must succeed. With
# seeds 10 and 28 the network repeats the unit's first datagram, its answer to
# the discovery, so that one unit is listed twice.
keep=duplicate,late,reorder
runs="${ORVO_LOSSY_RUNS:-1:3:exact 2:3:fast 3:10:exact 4:10:fast 5:30:exact:$keep 10:30:fast:$keep 7:60:fast:$keep 28:10:exact}"
bound="${ORVO_LOSSY_BOUND:-60}"

netns_setup || exit $?
netns_node host 10.77.0.1 || fail "cannot make the updater's namespace"
netns_node unit 10.77.0.2 || fail "cannot make the unit's namespace"
work="$netns_work"
netns_pack_ethernet "$pack" "$work/zufa.eec" "$password" BOOT || fail "cannot build the package"
head -c "${ORVO_ETH_IMAGE_BYTES:-3072}" /dev/urandom >"$work/image.bin"
image_size=$(stat -c %s "$work/image.bin")

# The texts with which a run names why it failed.
failure_texts=(
  "Cannot Capture the target unit"
  "More than 1 units are under power on sequence"
  "Erase error."
  "Timeout error during programming!"
  "Error during programming!"
  "Sending data Error during programming!"
  "Programming Error!"
  "The unit did not confirm the reset"
)

problems=0
# judge RUN-NAME STATUS FAULTS: the verdict on one run's output, or a problem.
judge() {
  local name="$1" status="$2" kinds="$3" log="$work/$1.log" memory="$work/$1.mem"
  local size=0
  [ -f "$memory" ] && size=$(stat -c %s "$memory")
  # Nothing written outside the image, nothing twice or out of order.
  if [ "$size" -gt "$image_size" ] || ! cmp -s -n "$size" "$work/image.bin" "$memory"; then
    verdict="FAULT: the unit's memory ($size bytes) is not a prefix of the image"
    return 1
  fi
  # Every data message waited for the reply to the one before (the unit
  # reports it at the reset).
  if grep -q "data messages ahead of their reply: [1-9]" "$work/$name.unit"; then
    verdict="FAULT: a data message went ahead of its reply"
    return 1
  fi
  if [ "$status" -ge 124 ] || [ "$status" -eq 5 ]; then
    verdict="FAULT: no end within the bound (status $status)"
    return 1
  fi
  local complete=0
  grep -q "Update Complete!" "$log" && complete=1
  if [ "$status" -eq 0 ]; then
    [ "$complete" -eq 1 ] || { verdict="FAULT: status 0 without \"Update Complete!\""; return 1; }
    [ "$size" -eq "$image_size" ] ||
      { verdict="FAULT: \"Update Complete!\" with $size of $image_size bytes written"; return 1; }
    grep -q "data messages ahead of their reply: 0$" "$work/$name.unit" ||
      { verdict="FAULT: a data message went ahead of its reply"; return 1; }
    verdict="succeeded"
    return 0
  fi
  [ "$complete" -eq 0 ] || { verdict="FAULT: \"Update Complete!\" with status $status"; return 1; }
  [ "$status" -eq 1 ] || { verdict="FAULT: status $status, not 1 (failed)"; return 1; }
  [[ ",$kinds," == *,drop,* ]] ||
    { verdict="FAULT: failed although the network lost nothing"; return 1; }
  local text
  for text in "${failure_texts[@]}"; do
    if grep -qF "$text" "$log"; then
      verdict="failed: $text ($size of $image_size bytes written)"
      return 0
    fi
  done
  verdict="FAULT: failed without naming the failure"
  return 1
}

for run in $runs; do
  IFS=: read -r seed rate pacing kinds <<<"$run"
  kinds="${kinds:-drop,duplicate,late,reorder}"
  name="s$seed-r$rate-$pacing"
  pace=()
  [ "$pacing" = fast ] && pace=(--fast)
  netns_sim_start unit "$sim" --ip 10.77.0.2 --enable "$password" --reboot BOOT --once \
    --lossy "$rate" --lossy-seed "$seed" --lossy-faults "$kinds" \
    --memory-out "$work/$name.mem" || fail "$netns_error"
  sim_pid=$netns_last_pid
  started=$(date +%s.%N)
  # orvo-update bounds itself; the outer limit catches a run that does not.
  netns_in host timeout -k 5 $((bound + 15)) "$update" -C "$work" --target K450 \
    --timeout "$bound" "${pace[@]}" >"$work/$name.log" 2>&1 </dev/null
  status=$?
  seconds=$(python3 -c "print('%.1f' % ($(date +%s.%N) - $started))")
  # The unit writes its memory and its report when it ends (by itself after
  # the reset, else when stopped).
  kill "$sim_pid" 2>/dev/null
  netns_sim_wait "$sim_pid" || echo "orvo-sim had to be stopped"
  mv "$work/unit.out" "$work/$name.unit"
  if judge "$name" "$status" "$kinds"; then mark=ok; else mark=FAULT; problems=$((problems + 1)); fi
  [ "$kinds" = drop,duplicate,late,reorder ] && kinds=all
  printf 'seed %-3s rate %3s%% %-24s %-5s status %s %6ss  %s\n' "$seed" "$rate" "$kinds" \
    "$pacing" "$status" "$seconds" "$verdict"
  if [ "$mark" = FAULT ] || [ -n "${ORVO_LOSSY_VERBOSE:-}" ]; then
    echo "--- orvo-update ($name)"; cat "$work/$name.log"
    echo "--- orvo-sim ($name)"; cat "$work/$name.unit"
  fi
done

[ "$problems" -eq 0 ] || fail "$problems run(s) misled or hung"
echo "PASS: every run over the bad network ended honestly within its bound"

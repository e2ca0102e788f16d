# shellcheck shell=bash disable=SC2034  # netns_work and the rest are the caller's
# Network namespaces for the real-time Ethernet scripts: a switch namespace
# holding a bridge, and one namespace per node (the updater, each simulated
# unit) joined to the bridge by a veth pair on the private range 10.77.0.0/24.
# Broadcast and multicast leave a node only by its veth, so they stay inside
# the namespaces made here; nothing is sent from the machine's own.
# Sourced, not run:
#
#   source "$root/scripts/lib/netns.sh"
#   netns_programs "$build"         # $update, $sim, $pack, $password; fail MESSAGE
#   netns_setup || exit $?          # 77 when namespaces are not permitted
#   netns_node host 10.77.0.1 || fail ...
#   netns_node unit1 10.77.0.2 || fail ...
#   netns_in host CMD...
#   netns_pack_ethernet "$pack" "$netns_work/zufa.eec" PWD=47118093 BOOT
#   netns_sim_start unit1 "$sim" --ip 10.77.0.2 ... || fail "$netns_error"
#
# The cleanup (an EXIT trap set by netns_setup) stops the simulators it
# started and deletes every namespace and the work folder.

# The programs of a build and the unit password the scripts use.
netns_programs() {
  update="$1/cli/orvo-update"
  sim="$1/sim/tool/orvo-sim"
  pack="$1/tools/orvo-pack"
  password="PWD=47118093"
}

fail() {
  echo "FAIL: $*"
  exit 1
}

netns_tag="$$"
netns_switch="orvo-sw-$netns_tag"
netns_work=""
netns_error=""
netns_names=()
netns_pids=()
# Seconds for a simulator to start listening (a loaded machine starts it
# slowly), and for one to end once asked before it is killed.
netns_start_limit=${netns_start_limit:-30}
netns_stop_limit=${netns_stop_limit:-10}

netns_cleanup() {
  local pid i
  for pid in "${netns_pids[@]}"; do
    kill "$pid" 2>/dev/null || continue
    for i in $(seq 1 $((netns_stop_limit * 10))); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  local name
  for name in "${netns_names[@]}"; do ip netns del "$name" 2>/dev/null; done
  ip netns del "$netns_switch" 2>/dev/null
  [ -n "$netns_work" ] && rm -rf "$netns_work"
}

# Checks the permissions, makes the switch namespace with its bridge and the
# work folder. Status 77 (with a SKIP line) when namespaces cannot be made.
netns_setup() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: network namespaces need root"
    return 77
  fi
  if ! command -v ip >/dev/null; then
    echo "SKIP: the ip tool (iproute2) is missing"
    return 77
  fi
  netns_work="$(mktemp -d)"
  trap netns_cleanup EXIT
  if ! ip netns add "$netns_switch" 2>/dev/null; then
    echo "SKIP: ip netns add is not permitted here"
    return 77
  fi
  ip -n "$netns_switch" link set lo up
  if ! ip -n "$netns_switch" link add br0 type bridge 2>/dev/null; then
    echo "SKIP: bridges are not permitted here"
    return 77
  fi
  # Without snooping the bridge floods the group's datagrams to every port,
  # as a plain switch does.
  ip -n "$netns_switch" link set br0 type bridge mcast_snooping 0 2>/dev/null
  ip -n "$netns_switch" link set br0 up
}

# netns_node NAME ADDRESS: the namespace of one node, NAME in netns_in, with
# ADDRESS/24 on its veth, joined to the bridge.
netns_node() {
  local name="$1" address="$2"
  local ns="orvo-$name-$netns_tag"
  local index=${#netns_names[@]}
  local own="ovn$index-$netns_tag" peer="ovs$index-$netns_tag"
  ip netns add "$ns" || return 1
  netns_names+=("$ns")
  ip link add "$own" type veth peer name "$peer" || return 1
  ip link set "$own" netns "$ns" || return 1
  ip link set "$peer" netns "$netns_switch" || return 1
  ip -n "$netns_switch" link set "$peer" master br0 || return 1
  ip -n "$netns_switch" link set "$peer" up || return 1
  ip -n "$ns" link set lo up
  ip -n "$ns" addr add "$address/24" dev "$own" || return 1
  ip -n "$ns" link set "$own" up || return 1
  # Broadcast and multicast leave by the veth: the only way out.
  ip -n "$ns" route add default dev "$own" || return 1
  ip -n "$ns" route add 224.0.0.0/4 dev "$own" || return 1
}

# netns_in NAME CMD...: runs CMD in the node's namespace.
netns_in() {
  local ns="orvo-$1-$netns_tag"
  shift
  ip netns exec "$ns" "$@"
}

# netns_pack_ethernet ORVO-PACK OUT ENABLE REBOOT: a package of protocol 180
# whose image is image.bin beside it, with the enable and reboot lines.
netns_pack_ethernet() {
  local plain
  plain="$(dirname "$2")/plain.txt"
  cat >"$plain" <<PLAIN
Offset: 0
End Address: FFFF
DeviceID: 0
Processor: image.bin
RebootCmd:  $4
ConnectCmd:  :00C0
ErrorReplyText: ERR
EnableCmd:$3
CommandEndCode: D
BootLoader Protocol: 180
PLAIN
  "$1" build -o "$2" "$plain" >/dev/null 2>&1
}

# netns_sim_start NAME ORVO-SIM ARGS...: starts `ORVO-SIM ethernet ARGS` in
# the node's namespace, its output in $netns_work/NAME.out and .err, and
# waits until it listens. Sets netns_last_pid. Status 1 (with netns_error)
# when it ends first or does not listen within the limit.
netns_sim_start() {
  local name="$1" sim="$2" i
  shift 2
  local out="$netns_work/$name.out" err="$netns_work/$name.err"
  # ip itself, not a function's subshell, goes to the background: it becomes
  # the simulator, so that its pid is the one to stop.
  ip netns exec "orvo-$name-$netns_tag" "$sim" ethernet "$@" >"$out" 2>"$err" &
  netns_last_pid=$!
  netns_pids+=("$netns_last_pid")
  for i in $(seq 1 $((netns_start_limit * 10))); do
    grep -q listening "$out" 2>/dev/null && return 0
    if ! kill -0 "$netns_last_pid" 2>/dev/null; then
      netns_error="orvo-sim ($name) ended at start: $(cat "$err")"
      return 1
    fi
    sleep 0.1
  done
  netns_error="orvo-sim ($name) did not start listening"
  return 1
}

# netns_sim_wait PID: waits (bounded) for a simulator started with --once to
# end by itself; it is stopped when it does not. Status 1 when it had to be.
netns_sim_wait() {
  local pid="$1" i
  for i in $(seq 1 $((netns_stop_limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null
      return 0
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 1
}

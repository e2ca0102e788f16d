#include "sim/ethernet/sim_network.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace orvo::sim {
namespace {

bool ParseIpv4(const std::string& text, unsigned& first) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  first = a;
  return true;
}

}  // namespace

SimNetwork::SimNetwork(VirtualClock& clock, Duration latency) : clock_(clock), latency_(latency) {}

int SimNetwork::OpenUdp(const std::string& host, std::uint16_t port, DatagramSink sink,
                        std::uint16_t* bound) {
  if (port == 0) {
    port = next_port_++;
  } else {
    for (const auto& [id, endpoint] : endpoints_) {
      if (endpoint.host == host && endpoint.port == port) return 0;
    }
  }
  const int id = next_id_++;
  endpoints_[id] = Endpoint{host, port, std::move(sink), {}};
  if (bound) *bound = port;
  return id;
}

void SimNetwork::JoinGroup(int endpoint, const std::string& group) {
  auto it = endpoints_.find(endpoint);
  if (it != endpoints_.end()) it->second.groups.insert(group);
}

void SimNetwork::CloseUdp(int endpoint) {
  endpoints_.erase(endpoint);
}

bool SimNetwork::SendDatagram(int endpoint, const std::string& to, std::uint16_t port,
                              std::vector<std::uint8_t> bytes) {
  auto it = endpoints_.find(endpoint);
  unsigned first = 0;
  if (it == endpoints_.end() || !ParseIpv4(to, first)) return false;
  SimDatagram datagram{it->second.host, it->second.port, to, port, std::move(bytes)};
  Duration delay = latency_;
  if (faults_ && datagram.from == faulted_host_ && faults_->noisy()) {
    // A noisy line may lose, damage, delay, repeat or hold back each datagram.
    SimDatagram sent{datagram.from, datagram.from_port, datagram.to, datagram.to_port, {}};
    ReleaseHeld(datagram.from);
    for (auto& copy : faults_->Pass(std::move(datagram.bytes), delay)) {
      sent.bytes = std::move(copy.bytes);
      Deliver(sent, copy.delay);
    }
    return true;
  }
  if (faults_ && datagram.from == faulted_host_ && !faults_->Apply(datagram.bytes, delay)) {
    return true;  // lost on the way
  }
  if (random_ && datagram.from == random_host_) {
    SendWithRandomFault(std::move(datagram), delay);
    return true;
  }
  const DatagramFault* fault = TakeDatagramFault(datagram);
  // What this datagram releases goes after it.
  ReleaseHeld(datagram.from);
  if (!fault) {
    Deliver(std::move(datagram), delay);
    return true;
  }
  switch (fault->kind) {
    case DatagramFaultKind::kDrop:
      break;
    case DatagramFaultKind::kDuplicate:
      Hold(datagram, true, fault->max_hold);
      Deliver(std::move(datagram), delay);
      break;
    case DatagramFaultKind::kLate:
      Hold(std::move(datagram), true, fault->max_hold);
      break;
    case DatagramFaultKind::kReorder:
      Hold(std::move(datagram), false, fault->max_hold);
      break;
  }
  return true;
}

void SimNetwork::SetRandomFaults(const std::string& host, RandomDatagramFaults* faults) {
  random_ = faults;
  random_host_ = host;
}

void SimNetwork::SendWithRandomFault(SimDatagram datagram, Duration delay) {
  const std::optional<SentFault> fault = random_->NextSent();
  // What this datagram releases goes after it.
  ReleaseHeld(datagram.from);
  if (!fault) {
    Deliver(std::move(datagram), delay);
    return;
  }
  switch (fault->kind) {
    case DatagramFaultKind::kDrop:
      break;
    case DatagramFaultKind::kDuplicate:
      Deliver(datagram, delay);
      Deliver(std::move(datagram), delay + fault->delay);
      break;
    case DatagramFaultKind::kLate:
      Deliver(std::move(datagram), delay + fault->delay);
      break;
    case DatagramFaultKind::kReorder:
      Hold(std::move(datagram), false, delay + fault->delay);
      break;
  }
}

void SimNetwork::AddDatagramFault(DatagramFault fault) {
  datagram_faults_.push_back(ArmedFault{std::move(fault)});
}

const DatagramFault* SimNetwork::TakeDatagramFault(const SimDatagram& datagram) {
  const DatagramFault* acting = nullptr;
  for (auto& armed : datagram_faults_) {
    if (armed.done || armed.fault.from != datagram.from) continue;
    if (armed.fault.select && !armed.fault.select(datagram)) continue;
    if (++armed.seen < armed.fault.nth || acting) continue;
    armed.done = true;
    ++datagram_faults_hit_;
    acting = &armed.fault;
  }
  return acting;
}

void SimNetwork::Hold(SimDatagram datagram, bool by_other_host, Duration max_hold) {
  const int id = next_hold_++;
  held_.push_back(Held{id, std::move(datagram), by_other_host});
  clock_.After(max_hold, [this, id] {
    auto found =
        std::find_if(held_.begin(), held_.end(), [id](const Held& held) { return held.id == id; });
    if (found == held_.end()) return;
    SimDatagram released = std::move(found->datagram);
    held_.erase(found);
    Deliver(std::move(released), Duration{0});
  });
}

void SimNetwork::ReleaseHeld(const std::string& sender) {
  std::vector<Held> released;
  for (auto it = held_.begin(); it != held_.end();) {
    const bool from_sender = it->datagram.from == sender;
    if (it->by_other_host != from_sender) {
      released.push_back(std::move(*it));
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  // One step behind the datagram that released them.
  for (auto& held : released) {
    Deliver(std::move(held.datagram), latency_ + std::chrono::milliseconds(1));
  }
}

void SimNetwork::Deliver(SimDatagram datagram, Duration delay) {
  const bool broadcast = datagram.to == "255.255.255.255";
  unsigned first = 0;
  ParseIpv4(datagram.to, first);
  const bool multicast = first >= 224 && first <= 239;
  clock_.After(delay, [this, datagram = std::move(datagram), broadcast, multicast] {
    int delivered = 0;
    // Copy the receivers first: a sink may open or close endpoints.
    std::vector<DatagramSink> sinks;
    for (const auto& [id, receiver] : endpoints_) {
      if (receiver.port != datagram.to_port || Muted(receiver.host)) continue;
      if (broadcast || (multicast && receiver.groups.count(datagram.to)) ||
          (!broadcast && !multicast && receiver.host == datagram.to)) {
        // Lost on the way in by a bad or noisy network: it was on the line all
        // the same.
        if ((random_ && receiver.host == random_host_ && random_->LoseReceived()) ||
            LostOnTheWayIn(receiver.host, datagram)) {
          ++delivered;
          continue;
        }
        sinks.push_back(receiver.sink);
      }
    }
    for (auto& sink : sinks) {
      sink(datagram);
      ++delivered;
    }
    if (delivered == 0) ++undelivered_;
  });
}

bool SimNetwork::LostOnTheWayIn(const std::string& host, const SimDatagram& datagram) {
  if (!faults_ || !faults_->noisy() || host != faulted_host_ || datagram.from == host) {
    return false;
  }
  // A damaged datagram fails its checksum: the noise only loses it.
  std::vector<std::uint8_t> bytes = datagram.bytes;
  return !faults_->PassHostBytes(bytes, false);
}

void SimNetwork::Listen(const std::string& host, std::uint16_t port, Acceptor accept) {
  listeners_[{host, port}] = std::move(accept);
}

void SimNetwork::StopListening(const std::string& host, std::uint16_t port) {
  listeners_.erase({host, port});
}

void SimNetwork::Connect(const std::string& host, std::uint16_t port, StreamEnd client,
                         std::function<void(int)> connected) {
  clock_.After(latency_, [this, host, port, client, connected] {
    if (Muted(host)) return;  // no answer: the client's own time-out ends it
    auto it = listeners_.find({host, port});
    if (it == listeners_.end()) {
      connected(0);
      return;
    }
    const int id = next_id_++;
    connections_[id] = Connection{client, {}, true, host, Duration{0}};
    connections_[id].server = it->second(id);
    connected(id);
  });
}

void SimNetwork::SetFaults(const std::string& host, LinkFaultInjector* faults) {
  faults_ = faults;
  faulted_host_ = host;
}

void SimNetwork::SendStream(int connection, bool from_client, std::vector<std::uint8_t> bytes) {
  Duration delay = latency_;
  auto found = connections_.find(connection);
  if (found != connections_.end() && faults_) {
    const bool to_unit = found->second.server_host == faulted_host_;
    if (to_unit && from_client && faults_->muted()) return;
    if (to_unit && !from_client && !faults_->Apply(bytes, delay)) return;
    // A later chunk never overtakes a delayed one.
    const Duration at = std::max(clock_.Now() + delay, found->second.last_delivery);
    found->second.last_delivery = at;
    delay = at - clock_.Now();
  }
  clock_.After(delay, [this, connection, from_client, bytes] {
    auto it = connections_.find(connection);
    if (it == connections_.end() || !it->second.open) return;
    StreamEnd& peer = from_client ? it->second.server : it->second.client;
    if (peer.data) peer.data(bytes);
  });
}

void SimNetwork::CloseStream(int connection, bool from_client) {
  clock_.After(latency_, [this, connection, from_client] {
    auto it = connections_.find(connection);
    if (it == connections_.end() || !it->second.open) return;
    it->second.open = false;
    StreamEnd peer = from_client ? it->second.server : it->second.client;
    connections_.erase(it);
    if (peer.closed) peer.closed();
  });
}

}  // namespace orvo::sim

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "sim/ethernet/datagram_faults.h"
#include "sim/faults/link_faults.h"

namespace orvo::sim {

struct SimDatagram {
  std::string from;
  std::uint16_t from_port = 0;
  std::string to;
  std::uint16_t to_port = 0;
  std::vector<std::uint8_t> bytes;
};

// A network of hosts on the virtual clock: datagrams (unicast, broadcast to
// 255.255.255.255, multicast to joined groups) and stream connections, each
// delivered after a fixed latency.
class SimNetwork {
 public:
  using DatagramSink = std::function<void(const SimDatagram&)>;
  struct StreamEnd {
    std::function<void(const std::vector<std::uint8_t>&)> data;
    std::function<void()> closed;
  };
  // Called when a client connects; returns the server side's handlers.
  using Acceptor = std::function<StreamEnd(int connection)>;

  explicit SimNetwork(VirtualClock& clock, Duration latency = std::chrono::milliseconds(1));

  // A datagram endpoint on host:port (0: a free port). 0 when the port is
  // taken; the port bound is put in `bound`.
  int OpenUdp(const std::string& host, std::uint16_t port, DatagramSink sink,
              std::uint16_t* bound = nullptr);
  void JoinGroup(int endpoint, const std::string& group);
  void CloseUdp(int endpoint);
  // False when the endpoint is unknown or the address is no IPv4 address.
  bool SendDatagram(int endpoint, const std::string& to, std::uint16_t port,
                    std::vector<std::uint8_t> bytes);

  void Listen(const std::string& host, std::uint16_t port, Acceptor accept);
  void StopListening(const std::string& host, std::uint16_t port);
  // Connects after the latency; `connected` gets the connection, or 0 when
  // nobody listens there.
  void Connect(const std::string& host, std::uint16_t port, StreamEnd client,
               std::function<void(int connection)> connected);
  void SendStream(int connection, bool from_client, std::vector<std::uint8_t> bytes);
  void CloseStream(int connection, bool from_client);

  // What `host` sends (datagrams, stream bytes) goes through `faults`; while
  // they mute it, nothing reaches it and connections to it never complete.
  // Null removes the injector.
  void SetFaults(const std::string& host, LinkFaultInjector* faults);

  // A bad network at random on `host`'s side (see RandomDatagramFaults):
  // what it sends is dropped, repeated, delayed or reordered, some of what
  // it receives is lost. Null removes it.
  void SetRandomFaults(const std::string& host, RandomDatagramFaults* faults);

  // Arms a fault on one datagram (see DatagramFault); each acts once.
  void AddDatagramFault(DatagramFault fault);
  // Datagram faults that have acted so far.
  int datagram_faults_hit() const { return datagram_faults_hit_; }

  // Datagrams dropped so far because nobody was bound at their address.
  int undelivered() const { return undelivered_; }

 private:
  struct Endpoint {
    std::string host;
    std::uint16_t port;
    DatagramSink sink;
    std::set<std::string> groups;
  };
  struct Connection {
    StreamEnd client;
    StreamEnd server;
    bool open = true;
    std::string server_host;
    Duration last_delivery{0};  // stream bytes keep their order when delayed
  };
  struct ArmedFault {
    DatagramFault fault;
    int seen = 0;
    bool done = false;
  };
  struct Held {
    int id;
    SimDatagram datagram;
    bool by_other_host;  // released by another host's datagram, else by its sender's next
  };
  // Delivers to every endpoint bound at the datagram's address after `delay`.
  void Deliver(SimDatagram datagram, Duration delay);
  // Sends a datagram of the host with random faults as they say.
  void SendWithRandomFault(SimDatagram datagram, Duration delay);
  // The datagram fault that acts on `datagram`, if any.
  const DatagramFault* TakeDatagramFault(const SimDatagram& datagram);
  void Hold(SimDatagram datagram, bool by_other_host, Duration max_hold);
  // Releases what a datagram sent by `sender` releases.
  void ReleaseHeld(const std::string& sender);
  // Whether a noisy line loses `datagram` on its way into `host`.
  bool LostOnTheWayIn(const std::string& host, const SimDatagram& datagram);
  bool Muted(const std::string& host) const {
    return faults_ && faults_->muted() && host == faulted_host_;
  }

  VirtualClock& clock_;
  Duration latency_;
  int next_id_ = 1;
  std::uint16_t next_port_ = 49152;
  std::map<int, Endpoint> endpoints_;
  std::map<std::pair<std::string, std::uint16_t>, Acceptor> listeners_;
  std::map<int, Connection> connections_;
  int undelivered_ = 0;
  std::vector<ArmedFault> datagram_faults_;
  std::vector<Held> held_;
  int next_hold_ = 1;
  int datagram_faults_hit_ = 0;
  LinkFaultInjector* faults_ = nullptr;
  std::string faulted_host_;
  RandomDatagramFaults* random_ = nullptr;
  std::string random_host_;
};

}  // namespace orvo::sim

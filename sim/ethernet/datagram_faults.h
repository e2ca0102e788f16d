#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/clock.h"

namespace orvo::sim {

struct SimDatagram;

// What the network does to one chosen datagram.
enum class DatagramFaultKind {
  kDrop,       // the datagram is lost
  kDuplicate,  // delivered on time, and a copy after the next datagram another host sends
  kLate,       // held back until the next datagram another host sends, then delivered
  kReorder,    // held back until its sender's next datagram has gone, then delivered
};

// One fault on one datagram: the `nth` (from 1) datagram that `from` sends
// and `select` accepts (null accepts every datagram). A held datagram or copy
// that nothing releases is delivered after `max_hold`.
struct DatagramFault {
  DatagramFaultKind kind = DatagramFaultKind::kDrop;
  std::string from;
  int nth = 1;
  std::function<bool(const SimDatagram&)> select;
  Duration max_hold = std::chrono::seconds(10);
};

// Selects the unit messages and unit replies of one type (byte 6 after the
// 0x5A 0xA5 magic).
std::function<bool(const SimDatagram&)> UnitMessagesOfType(std::uint8_t type);

// A bad network for a whole run, seen from one host: each datagram the host
// sends meets a fault with the chance `percent` in 100, the kinds in `kinds`
// equally likely; while drops are among them, each datagram it receives is
// lost with a quarter of that chance.
struct RandomFaultsConfig {
  int percent = 0;
  std::uint32_t seed = 1;
  std::vector<DatagramFaultKind> kinds = {DatagramFaultKind::kDrop, DatagramFaultKind::kDuplicate,
                                          DatagramFaultKind::kLate, DatagramFaultKind::kReorder};
  // A late or reordered datagram, or the copy of a duplicated one, goes out
  // this much after its time at the latest (drawn from 5 ms up).
  Duration max_delay = std::chrono::milliseconds(300);
};

// The fault a sent datagram meets and its delay: when a late datagram or a
// copy goes out, or how long a reordered one waits at most for the next.
struct SentFault {
  DatagramFaultKind kind = DatagramFaultKind::kDrop;
  Duration delay{0};
};

// Draws the faults of RandomFaultsConfig from a generator seeded with
// `seed`: the same seed and the same traffic give the same faults on every
// platform, so a failing run can be replayed.
class RandomDatagramFaults {
 public:
  static constexpr Duration kMinDelay = std::chrono::milliseconds(5);

  explicit RandomDatagramFaults(RandomFaultsConfig config);

  // The fault the next datagram sent meets, if any; counted.
  std::optional<SentFault> NextSent();
  // Whether the next datagram received is lost; counted.
  bool LoseReceived();

  int sent() const { return sent_; }
  int received() const { return received_; }
  // Sent datagrams that met each kind, by DatagramFaultKind.
  int met(DatagramFaultKind kind) const { return met_[static_cast<std::size_t>(kind)]; }
  int lost_received() const { return lost_received_; }
  // "network faults: N of M sent dropped, N duplicated, N late, N reordered;
  // N of M received lost"
  std::string Summary() const;

 private:
  // A draw in [0, n): the generator's output taken modulo n, which the
  // standard fixes, unlike its distributions.
  std::uint32_t Draw(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }

  RandomFaultsConfig config_;
  std::mt19937 engine_;
  int sent_ = 0;
  int received_ = 0;
  std::array<int, 4> met_{};
  int lost_received_ = 0;
};

}  // namespace orvo::sim

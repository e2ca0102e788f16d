#pragma once

#include <cstdint>
#include <functional>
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

}  // namespace orvo::sim

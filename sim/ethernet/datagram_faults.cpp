#include "sim/ethernet/datagram_faults.h"

#include "sim/ethernet/sim_network.h"

namespace orvo::sim {

std::function<bool(const SimDatagram&)> UnitMessagesOfType(std::uint8_t type) {
  return [type](const SimDatagram& datagram) {
    const auto& b = datagram.bytes;
    return b.size() > 6 && b[0] == 0x5A && b[1] == 0xA5 && b[6] == type;
  };
}

}  // namespace orvo::sim

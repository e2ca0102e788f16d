#pragma once

#include <map>
#include <string>

#include "sim/ethernet/ethernet_unit.h"
#include "sim/ethernet/sim_network.h"

namespace orvo::sim {

// An EthernetUnit on a SimNetwork host: the discovery responder on UDP
// 30303, the application on TCP 9761 and the bootloader on the multicast
// group 230.10.10.11:16388. Replies go to the sender's address and port.
class SimEthernetUnit {
 public:
  SimEthernetUnit(SimNetwork& network, VirtualClock& clock, std::string host,
                  EthernetUnitConfig config);
  ~SimEthernetUnit();
  SimEthernetUnit(const SimEthernetUnit&) = delete;
  SimEthernetUnit& operator=(const SimEthernetUnit&) = delete;

  EthernetUnit& unit() { return unit_; }
  const std::string& host() const { return host_; }

 private:
  void SendLater(int endpoint, const SimDatagram& to, EthernetReply reply);

  SimNetwork& network_;
  VirtualClock& clock_;
  std::string host_;
  EthernetUnit unit_;
  int discovery_ = 0;
  int messages_ = 0;
};

}  // namespace orvo::sim

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/ethernet/datagram_faults.h"
#include "sim/ethernet/ethernet_unit.h"

namespace orvo::sim {

// Command line of `orvo-sim ethernet ...`.
struct EthernetSimOptions {
  EthernetUnitConfig unit;
  RandomFaultsConfig network;               // a bad network on the unit's side (percent 0: none)
  std::string group_interface = "0.0.0.0";  // local address that joins the unit group
  std::string memory_out;                   // written after the reset and at exit
  bool once = false;                        // end after answering the reset
  bool help = false;
};

// Parses the arguments after "ethernet". On a mistake returns none and sets
// `error`.
std::optional<EthernetSimOptions> ParseEthernetSimOptions(const std::vector<std::string>& args,
                                                          std::string& error);

extern const char* const kEthernetSimUsage;

}  // namespace orvo::sim

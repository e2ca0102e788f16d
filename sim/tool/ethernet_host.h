#pragma once

#include "sim/tool/ethernet_options.h"

namespace orvo::sim {

// Plays the Ethernet unit on real sockets until SIGINT or SIGTERM (or the
// reset, with --once). Returns the exit status.
int RunEthernetSim(const EthernetSimOptions& options);

}  // namespace orvo::sim

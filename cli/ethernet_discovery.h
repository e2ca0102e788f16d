#pragma once

#include <string>
#include <vector>

#include "app/engine_loop.h"
#include "app/platform.h"
#include "cli/unit_binding.h"

namespace orvo {

// How long the discovery answers are gathered: the update's own collection
// of 40 step ticks.
inline constexpr Duration kEthernetDiscoveryWindow = std::chrono::milliseconds(2000);
// How often the discovery request goes out within the window.
inline constexpr int kDiscoveryRequests = 3;

// The Ethernet units that answer the discovery request (the one the update
// sends, broadcast to UDP 30303, sent kDiscoveryRequests times) within
// `window`: one binding per answering
// address, in address order. `platform`'s socket layer carries it and its
// notifications run on `loop`, which this runs. Empty, with `failure` set,
// when the request cannot be sent.
std::vector<UnitBinding> DiscoverEthernetUnits(Platform& platform, EngineLoop& loop,
                                               Duration window, std::string& failure);

}  // namespace orvo

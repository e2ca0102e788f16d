#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "cli/unit_binding.h"

namespace orvo {

// The units that `link` reaches on `platform` now, in the platform's order:
// every converter that is a unit's converter (by its USB ids), every HID
// bootloader, and for the COM-port link the ports named in `ports`.
// Converters for which `known` holds are listed without being opened (a
// session of ours holds them). Ethernet units are not listed here.
std::vector<UnitBinding> FindUnits(Link link, Platform& platform,
                                   const std::vector<std::string>& ports,
                                   const std::function<bool(const UnitBinding&)>& known = {});

}  // namespace orvo

#pragma once

#include <vector>

#include "links/win32/device_ids.h"

namespace orvo::win32 {

// The present devices of the "Ports" class (COM and LPT ports) through
// SetupAPI; ports without a PortName value are left out. Empty when the
// system offers none or the query fails.
std::vector<PortDevice> ListPortDevices();

}  // namespace orvo::win32

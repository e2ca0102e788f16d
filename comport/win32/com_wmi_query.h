#pragma once

#include <memory>

#include "comport/win32/wmi_port_lister.h"

namespace orvo::win32 {

// The serial-port query made with the real COM and WMI calls.
std::unique_ptr<WmiQuery> MakeComWmiQuery();

}  // namespace orvo::win32

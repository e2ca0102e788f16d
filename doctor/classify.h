#pragma once

#include <span>
#include <string>
#include <string_view>

#include "doctor/device_finding.h"

namespace orvo {

// Judges one probed device: usable, or the cause that stops it, with a
// sentence that names what to do about it.
DeviceFinding ClassifyDevice(const DeviceProbe& probe, const HostFacts& host);

std::string_view DeviceKindName(DeviceKind kind);

// "converter /dev/ttyUSB0 (0403:6001, serial A1B2)": how a device is named to the user.
std::string DeviceTitle(const DeviceProbe& probe);

// The extra log lines of a "no unit" box: one per device that cannot be used.
std::string CauseLines(std::span<const DeviceFinding> findings);

// One line per device, usable or not, for the command line's device list.
std::string DeviceListing(std::span<const DeviceFinding> findings);

}  // namespace orvo

#pragma once

#include <cstdint>
#include <optional>

namespace orvo {

// A byte range [start, end) of a unit's memory.
struct MemoryArea {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool empty() const { return end <= start; }
  bool Overlaps(std::uint32_t first, std::uint32_t last) const {
    return !empty() && first < end && last >= start;
  }
};

// The program memory a path writes and the bootloader's own area in it, in
// byte addresses, as the published bootloader of the protocol lays it out.
struct DeviceLayout {
  std::uint32_t flash_size = 0;
  MemoryArea boot;
};

// The layout the path table gives a protocol that writes program memory;
// none for the other protocols (display, NVM, Ethernet) and for a device id
// that is not in the device table of a path that reads it.
std::optional<DeviceLayout> DeviceLayoutFor(std::uint16_t protocol, std::uint16_t device_id);

}  // namespace orvo

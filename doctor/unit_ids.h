#pragma once

#include <cstdint>

namespace orvo {

// The USB ids a unit shows up with: its converter and its HID bootloader.
inline constexpr std::uint16_t kConverterVendorId = 0x0403;
inline constexpr std::uint16_t kConverterProductId = 0x6001;
inline constexpr std::uint16_t kUnitProductIdFirst = 0xB898;
inline constexpr std::uint16_t kUnitProductIdLast = 0xB89F;
inline constexpr std::uint16_t kHidBootloaderVendorId = 0x04D8;
inline constexpr std::uint16_t kHidBootloaderProductId = 0x003C;

constexpr bool IsUnitConverter(std::uint16_t vendor, std::uint16_t product) {
  return vendor == kConverterVendorId &&
         (product == kConverterProductId ||
          (product >= kUnitProductIdFirst && product <= kUnitProductIdLast));
}

}  // namespace orvo

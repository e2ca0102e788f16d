#pragma once

#include <cstdint>

namespace orvo {

// The USB ids of the converters a unit shows up with: the converter maker's
// plain part, and the range of product ids of the unit's own converters
// (taken from any vendor).
inline constexpr std::uint16_t kFtdiVendorId = 0x0403;
inline constexpr std::uint16_t kFtdiProductId = 0x6001;
inline constexpr std::uint16_t kUnitProductIdFirst = 0xB898;
inline constexpr std::uint16_t kUnitProductIdLast = 0xB89F;

constexpr bool IsUnitConverter(std::uint16_t vendor_id, std::uint16_t product_id) {
  if (vendor_id == kFtdiVendorId && product_id == kFtdiProductId) return true;
  return product_id >= kUnitProductIdFirst && product_id <= kUnitProductIdLast;
}

}  // namespace orvo

#include "sim/units/unit_flash.h"

namespace orvo::sim {

UnitFlash::UnitFlash(std::uint32_t size, std::uint32_t protected_start,
                     std::uint32_t protected_size)
    : bytes_(size, 0xFF),
      protected_start_(protected_start),
      protected_end_(protected_start + protected_size) {}

bool UnitFlash::IsProtected(std::uint32_t address) const {
  return address >= protected_start_ && address < protected_end_;
}

void UnitFlash::Erase(std::uint32_t address, std::uint32_t length) {
  bool hit = false;
  for (std::uint64_t a = address; a < std::uint64_t{address} + length && a < bytes_.size(); ++a) {
    if (IsProtected(static_cast<std::uint32_t>(a))) {
      hit = true;
    } else {
      bytes_[a] = 0xFF;
    }
  }
  if (hit) ++protected_hits_;
}

void UnitFlash::Program(std::uint32_t address, std::span<const std::uint8_t> data) {
  bool hit = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint64_t a = std::uint64_t{address} + i;
    if (a >= bytes_.size()) break;
    if (IsProtected(static_cast<std::uint32_t>(a))) {
      hit = true;
    } else {
      bytes_[a] &= data[i];
    }
  }
  if (hit) ++protected_hits_;
}

std::uint8_t UnitFlash::Read(std::uint32_t address) const {
  return address < bytes_.size() ? bytes_[address] : 0xFF;
}

void UnitFlash::Load(std::uint32_t address, std::span<const std::uint8_t> data) {
  for (std::size_t i = 0; i < data.size() && std::uint64_t{address} + i < bytes_.size(); ++i) {
    bytes_[address + i] = data[i];
  }
}

}  // namespace orvo::sim

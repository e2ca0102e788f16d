#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvo::sim {

// Program memory of a simulated unit. Erased bytes read 0xFF; programming can
// only clear bits, as flash does, so data written over unerased memory shows
// up as a difference. The bootloader's own area is protected: erases and
// writes leave it unchanged and are counted. Addresses beyond the memory are
// ignored on erase and write and read as 0xFF.
class UnitFlash {
 public:
  UnitFlash(std::uint32_t size, std::uint32_t protected_start, std::uint32_t protected_size);

  void Erase(std::uint32_t address, std::uint32_t length);
  void Program(std::uint32_t address, std::span<const std::uint8_t> data);
  std::uint8_t Read(std::uint32_t address) const;
  // Sets bytes directly, as a programmer would (the bootloader's own code).
  void Load(std::uint32_t address, std::span<const std::uint8_t> data);

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  bool IsProtected(std::uint32_t address) const;
  int protected_hits() const { return protected_hits_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t protected_start_;
  std::uint32_t protected_end_;
  int protected_hits_ = 0;
};

}  // namespace orvo::sim

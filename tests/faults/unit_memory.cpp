#include "tests/faults/unit_memory.h"

#include <algorithm>

namespace orvo::test {

std::vector<std::uint8_t> OldFirmware(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + 1) % 255);
  return bytes;
}

std::optional<std::size_t> ChangedOutside(std::span<const std::uint8_t> before,
                                          std::span<const std::uint8_t> after, std::size_t from,
                                          std::size_t to) {
  const std::size_t size = std::min(before.size(), after.size());
  for (std::size_t i = 0; i < size; ++i) {
    if ((i < from || i >= to) && before[i] != after[i]) return i;
  }
  if (before.size() != after.size()) return size;
  return std::nullopt;
}

}  // namespace orvo::test

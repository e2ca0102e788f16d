#pragma once

#include <array>
#include <cstdint>

namespace orvo {

// The 256 entries of the CRC-16 table of polynomial 0x1021 (no reflection),
// generated at compile time: entry i is the CRC of the single byte i.
inline constexpr std::array<std::uint16_t, 256> kBootCrcTable = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}();

}  // namespace orvo

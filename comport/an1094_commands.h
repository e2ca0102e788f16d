#pragma once

#include <array>
#include <cstdint>

namespace orvo {

// The AN1094 serial bootloader's command set: one command byte, a 24-bit
// address sent low byte first where the command takes one, fixed-length data
// and a one-byte acknowledge.
inline constexpr std::uint8_t kAn1094ReadId = 0x09;
inline constexpr std::uint8_t kAn1094ReadRow = 0x02;
inline constexpr std::uint8_t kAn1094WriteRow = 0x03;
inline constexpr std::uint8_t kAn1094WriteConfig = 0x07;
inline constexpr std::uint8_t kAn1094Reset = 0x08;
inline constexpr std::uint8_t kAn1094Ack = 0x01;

inline constexpr std::size_t kAn1094IdReply = 8;
inline constexpr std::size_t kAn1094RowBytes = 96;  // 32 instructions of 3 bytes
inline constexpr std::uint32_t kAn1094RowWords = 64;
// The configuration memory goes out as seven three-byte records; the command
// byte precedes the first only.
inline constexpr int kAn1094ConfigRecords = 7;
inline constexpr std::array<std::uint8_t, 3> kAn1094ConfigRecord = {0x01, 0xCD, 0xCD};

// The command and address of a row read or write.
inline std::array<std::uint8_t, 4> An1094RowCommand(std::uint8_t command, std::uint32_t address) {
  return {command, static_cast<std::uint8_t>(address & 0xFF),
          static_cast<std::uint8_t>((address >> 8) & 0xFF),
          static_cast<std::uint8_t>((address >> 16) & 0xFF)};
}

}  // namespace orvo

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "hid/hid_backend.h"

namespace orvo {

// Commands of the USB HID bootloader (byte 1 of a report).
inline constexpr std::uint8_t kHidQuery = 0x02;
inline constexpr std::uint8_t kHidErase = 0x04;
inline constexpr std::uint8_t kHidProgram = 0x05;
inline constexpr std::uint8_t kHidProgramComplete = 0x06;
inline constexpr std::uint8_t kHidGetData = 0x07;
inline constexpr std::uint8_t kHidReset = 0x08;

// Byte positions of the reports.
inline constexpr std::size_t kHidCommandByte = 1;
inline constexpr std::size_t kHidAddressByte = 2;  // 32-bit, little-endian
inline constexpr std::size_t kHidSizeByte = 6;
inline constexpr std::size_t kHidEraseCountByte = 2;
inline constexpr std::size_t kHidFamilyByte = 3;
// Data bytes one Program or Get data report carries, at most.
inline constexpr std::size_t kHidChunk = 58;
inline constexpr std::uint8_t kHidFamilyCode = 1;
// The erase request counts 1 KiB blocks up to the end address.
inline constexpr unsigned kHidEraseBlockShift = 10;

HidReport HidCommandReport(std::uint8_t command);
// The erase request for a range that ends at `end_address` (inclusive).
HidReport HidEraseReport(std::uint32_t end_address);
// Program and Get data: address, count and the data right-aligned so that
// the last data byte is byte 64. `data` holds 1 to 58 bytes.
HidReport HidDataReport(std::uint8_t command, std::uint32_t address,
                        std::span<const std::uint8_t> data);
// Where the data of an n-byte Program or Get data report begins.
constexpr std::size_t HidDataStart(std::size_t n) {
  return kHidReportSize - n;
}
std::uint32_t HidReportAddress(const HidReport& report);

}  // namespace orvo

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::posix {

// One converter as the system offers it: its serial device and its USB ids.
struct ConverterEntry {
  std::string path;
  std::string serial;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string description;
  std::string manufacturer;
};

inline constexpr const char* kConverterListVariable = "ORVO_FTDI_DEVICES";

// Parses "PATH=SERIAL:VID:PID[,PATH=SERIAL:VID:PID...]" (VID and PID in hex).
// Malformed entries are skipped.
std::vector<ConverterEntry> ParseConverterList(std::string_view text);

// The converters named in ORVO_FTDI_DEVICES when it is set, otherwise the
// serial devices of the kernel's FTDI driver.
std::vector<ConverterEntry> ListConverters();

}  // namespace orvo::posix

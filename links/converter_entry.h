#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// One converter as the system offers it: its serial device and its USB ids.
struct ConverterEntry {
  std::string path;
  std::string serial;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string description;
  std::string manufacturer;
};

// Names converters that the system does not list by itself.
inline constexpr const char* kConverterListVariable = "ORVO_FTDI_DEVICES";

// Parses "PATH=SERIAL:VID:PID[,PATH=SERIAL:VID:PID...]" (VID and PID in hex).
// PATH is a device path, or a port name such as COM3. Malformed entries are
// skipped.
std::vector<ConverterEntry> ParseConverterList(std::string_view text);

// Parses one hexadecimal 16-bit id of one to four digits.
bool ParseHex16(std::string_view text, std::uint16_t& value);

}  // namespace orvo

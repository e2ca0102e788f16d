#include "hid/hid_reports.h"

#include <algorithm>

namespace orvo {

HidReport HidCommandReport(std::uint8_t command) {
  HidReport report{};
  report[kHidCommandByte] = command;
  return report;
}

HidReport HidEraseReport(std::uint32_t end_address) {
  HidReport report = HidCommandReport(kHidErase);
  // Blocks from address 0 up to and including the one that holds the end
  // address; only the count's low byte travels.
  const std::uint64_t block = std::uint64_t{1} << kHidEraseBlockShift;
  const std::uint64_t blocks = (std::uint64_t{end_address} + block) >> kHidEraseBlockShift;
  report[kHidEraseCountByte] = static_cast<std::uint8_t>(blocks & 0xFFu);
  return report;
}

HidReport HidDataReport(std::uint8_t command, std::uint32_t address,
                        std::span<const std::uint8_t> data) {
  HidReport report = HidCommandReport(command);
  for (std::size_t i = 0; i < 4; ++i) {
    report[kHidAddressByte + i] = static_cast<std::uint8_t>(address >> (8 * i));
  }
  const std::size_t n = std::min(data.size(), kHidChunk);
  report[kHidSizeByte] = static_cast<std::uint8_t>(n);
  std::copy_n(data.begin(), n, report.begin() + static_cast<std::ptrdiff_t>(HidDataStart(n)));
  return report;
}

std::uint32_t HidReportAddress(const HidReport& report) {
  std::uint32_t address = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    address |= static_cast<std::uint32_t>(report[kHidAddressByte + i]) << (8 * i);
  }
  return address;
}

}  // namespace orvo

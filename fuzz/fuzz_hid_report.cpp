// Arbitrary bytes as the HID bootloader's input reports: the query reply's
// family byte and memory regions, the range check the update makes against
// them, and a Get data reply compared with its request for every chunk
// length; the tail of the input as a device's hardware id.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_require.h"
#include "hid/hid_device.h"
#include "hid/hid_reports.h"

namespace {

using namespace orvo;
using fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  HidReport reply{};
  std::copy_n(input.begin(), std::min(input.size(), reply.size()), reply.begin());

  CHidDevice device;
  device.StoreMemoryRegions(reply);
  bool ended = false;
  for (const MemoryRegion& region : device.m_regions) {
    // Regions after the end mark stay unset.
    if (ended) Require(region.type == kRegionEnd && region.address == 0 && region.size == 0);
    ended = ended || region.type == kRegionEnd;
  }
  const std::uint32_t offset = HidReportAddress(reply);

  // A Get data reply against the request that asked for n bytes.
  for (std::size_t n = 1; n <= kHidChunk; ++n) {
    const std::span<const std::uint8_t> wanted(reply.data() + kHidReportSize - n, n);
    const HidReport request = HidDataReport(kHidGetData, offset, wanted);
    const auto start = static_cast<std::ptrdiff_t>(HidDataStart(n));
    Require(std::equal(request.begin() + start, request.end(), reply.begin() + start));
    Require(HidReportAddress(request) == offset);
  }

  HidDeviceInfo info;
  if (input.size() > reply.size()) {
    info.hardware_ids.emplace_back(reinterpret_cast<const char*>(data) + reply.size(),
                                   size - reply.size());
  }
  info.vendor_id = static_cast<std::uint16_t>(reply[0] | reply[1] << 8);
  info.product_id = static_cast<std::uint16_t>(reply[2] | reply[3] << 8);
  CHidDevice::IsBootloader(info);
  return 0;
}

#include "hid/hid_device.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/format.h"

namespace orvo {

namespace {

constexpr std::size_t kRegionStart = 4;
constexpr std::size_t kRegionBytes = 9;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::uint32_t Le32(const HidReport& report, std::size_t at) {
  return static_cast<std::uint32_t>(report[at]) | static_cast<std::uint32_t>(report[at + 1]) << 8 |
         static_cast<std::uint32_t>(report[at + 2]) << 16 |
         static_cast<std::uint32_t>(report[at + 3]) << 24;
}

}  // namespace

CHidDevice::~CHidDevice() {
  CloseHandles();
  if (m_pBackend && m_bNotifyRegistered) m_pBackend->Unwatch();
}

bool CHidDevice::LoadSetupApi(HidBackend* backend) {
  m_pBackend = backend;
  return m_pBackend != nullptr;
}

std::string CHidDevice::MatchKey() {
  return Upper(Format("VID_%S&PID_%S", std::string(kBootloaderVendorText).c_str(),
                      std::string(kBootloaderProductText).c_str()));
}

bool CHidDevice::IsBootloader(const HidDeviceInfo& device) {
  if (!device.hardware_ids.empty()) {
    return Upper(device.hardware_ids.front()).find(MatchKey()) != std::string::npos;
  }
  return device.vendor_id == kBootloaderVendorId && device.product_id == kBootloaderProductId;
}

bool CHidDevice::FindBootloader() {
  std::vector<HidDeviceInfo> devices;
  if (m_pBackend && m_pBackend->Enumerate(devices)) {
    const std::size_t count = std::min(devices.size(), kHidSearchLimit);
    for (std::size_t index = 0; index < count; ++index) {
      if (IsBootloader(devices[index])) {
        m_strDevicePath = devices[index].path;
        m_bFound = true;
        m_nPresent = 1;
        return true;
      }
    }
  }
  m_nPresent = 0;
  return false;
}

bool CHidDevice::OpenHandles() {
  if (!m_pBackend) return false;
  m_pConnection = m_pBackend->Open(m_strDevicePath);
  return m_pConnection != nullptr;
}

void CHidDevice::CloseHandles() {
  m_pConnection.reset();
}

void CHidDevice::StoreMemoryRegions(const HidReport& reply) {
  m_regions.fill(MemoryRegion{});
  for (std::size_t i = 0; i < kMemoryRegions; ++i) {
    const std::size_t at = kRegionStart + i * kRegionBytes;
    if (at + kRegionBytes > reply.size() || reply[at] == kRegionEnd) break;
    m_regions[i].type = reply[at];
    m_regions[i].address = Le32(reply, at + 1);
    m_regions[i].size = Le32(reply, at + 5);
  }
}

bool CHidDevice::WriteReport(const HidReport& report) {
  return m_pConnection && m_pConnection->Write(report);
}

bool CHidDevice::ReadReport(HidReport& report) {
  return m_pConnection && m_pConnection->Read(report, kHidReadLimit);
}

}  // namespace orvo

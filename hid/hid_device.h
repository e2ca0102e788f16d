#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "hid/hid_backend.h"

namespace orvo {

// The bootloader's USB ids, and the key its hardware id carries.
inline constexpr std::uint16_t kBootloaderVendorId = 0x04D8;
inline constexpr std::uint16_t kBootloaderProductId = 0x003C;
inline constexpr std::string_view kBootloaderVendorText = "04d8";
inline constexpr std::string_view kBootloaderProductText = "003c";
// Interfaces looked at by one search, at most (indices 0 to 9,999,999).
inline constexpr std::size_t kHidSearchLimit = 10'000'000;
inline constexpr std::size_t kMemoryRegions = 6;
inline constexpr std::uint8_t kRegionEnd = 255;
// A report read waits this long for the bootloader. It is longer than the
// longest erase the update allows (20 s), so the confirmation query that
// the bootloader answers only once its erase is done still gets its reply.
inline constexpr Duration kHidReadLimit = std::chrono::seconds(30);

struct MemoryRegion {
  std::uint8_t type = kRegionEnd;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
};

// Position of a programming or verification transfer, kept between ticks.
struct HidCursor {
  std::uint32_t address = 0;   // next address
  std::size_t position = 0;    // next image position
  std::int32_t remaining = 0;  // bytes still to send or check
};

// The HID bootloader record: whether the bootloader is present, the path of
// its interface, the open connection and the memory regions it reported.
class CHidDevice {
 public:
  CHidDevice() = default;
  ~CHidDevice();
  CHidDevice(const CHidDevice&) = delete;
  CHidDevice& operator=(const CHidDevice&) = delete;

  // Takes the platform's HID backend; false when there is none.
  bool LoadSetupApi(HidBackend* backend);
  // Looks for the first interface of the bootloader in enumeration order.
  bool FindBootloader();
  // Opens the interface of the last match for reports.
  bool OpenHandles();
  void CloseHandles();
  bool HandlesOpen() const { return m_pConnection != nullptr; }
  void StoreMemoryRegions(const HidReport& reply);
  bool WriteReport(const HidReport& report);
  bool ReadReport(HidReport& report);

  // "VID_04D8&PID_003C": the key a hardware id must contain.
  static std::string MatchKey();
  // The platform's hardware ids when it gives them (first string only,
  // compared in upper case), the USB ids otherwise.
  static bool IsBootloader(const HidDeviceInfo& device);

  HidBackend* m_pBackend = nullptr;  // the loaded device functions
  bool m_bFound = false;
  std::uint8_t m_nPresent = 0;
  // Set when the device-change reports were registered.
  bool m_bNotifyRegistered = false;
  // One connection carries both directions: the write and the read handle.
  std::unique_ptr<HidConnection> m_pConnection;
  std::uint32_t m_clkEraseStart = 0;
  std::string m_strDevicePath;  // the interface path of the last match
  std::array<MemoryRegion, kMemoryRegions> m_regions{};
};

}  // namespace orvo

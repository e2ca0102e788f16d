#include "package/device_layout.h"

#include "package/package_header.h"

namespace orvo {

namespace {

// PIC18 parts of the 1310 device table: 64 KiB of program memory. The
// AN1310 bootloader sits at the top of it; the last 1 KiB is kept clear here,
// and the boot block the unit reports is checked again before the erase.
constexpr std::uint32_t kPic18Flash = 0x10000;
constexpr MemoryArea kAn1310Boot{kPic18Flash - 0x400, kPic18Flash};
// AN851 keeps its boot block in the first 512 bytes.
constexpr MemoryArea kAn851Boot{0x000, 0x200};
// AN1094 (dsPIC): 32768 words, two address bytes each; the bootloader holds
// words 0x100 to 0x6FF.
constexpr std::uint32_t kAn1094Flash = 0x10000;
constexpr MemoryArea kAn1094Boot{0x200, 0xE00};
// Microchip's USB HID bootloader for PIC18 sits below 0x1000 on a 32 KiB part.
constexpr std::uint32_t kHidFlash = 0x8000;
constexpr MemoryArea kHidBoot{0x000, 0x1000};

}  // namespace

std::optional<DeviceLayout> DeviceLayoutFor(std::uint16_t protocol, std::uint16_t device_id) {
  switch (protocol) {
    case 1310:
      for (const auto& row : kDeviceTable) {
        if (row.device_id == device_id) return DeviceLayout{kPic18Flash, kAn1310Boot};
      }
      return std::nullopt;
    case 851:
    case 8512:
      return DeviceLayout{kPic18Flash, kAn851Boot};
    case 1094:
      return DeviceLayout{kAn1094Flash, kAn1094Boot};
    case 8750:
      return DeviceLayout{kHidFlash, kHidBoot};
    default:
      return std::nullopt;
  }
}

}  // namespace orvo

// One converter out of those attached, by its serial number.
#include "links/one_converter.h"

#include <cstring>

namespace orvo {

bool OneConverterD2xx::Present(FT_STATUS& status) {
  std::uint32_t count = 0;
  status = inner_.FT_ListDevices(count);
  if (status != kFtOk) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::array<char, 64> serial{};
    if (inner_.FT_ListDevices(i, serial) != kFtOk) continue;
    serial.back() = '\0';
    if (serial_ == std::string_view(serial.data(), strnlen(serial.data(), serial.size()))) {
      return true;
    }
  }
  return false;
}

FT_STATUS OneConverterD2xx::FT_ListDevices(std::uint32_t& count) {
  FT_STATUS status = kFtOk;
  count = Present(status) ? 1 : 0;
  return status;
}

FT_STATUS OneConverterD2xx::FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) {
  FT_STATUS status = kFtOk;
  if (index != 0 || !Present(status)) return status == kFtOk ? kFtDeviceNotFound : status;
  serial.fill('\0');
  CopyD2xxText(serial_, serial);
  return kFtOk;
}

FT_STATUS OneConverterD2xx::FT_OpenEx(std::string_view serial, FT_HANDLE& handle) {
  // Another converter is not this session's to open.
  if (serial != serial_) return kFtDeviceNotFound;
  return inner_.FT_OpenEx(serial, handle);
}

}  // namespace orvo

// One HID interface out of those attached, by its device path.
#include "hid/one_hid_device.h"

#include <algorithm>

namespace orvo {

bool OneHidDevice::Enumerate(std::vector<HidDeviceInfo>& devices) {
  if (!inner_.Enumerate(devices)) return false;
  std::erase_if(devices, [this](const HidDeviceInfo& device) { return device.path != path_; });
  return true;
}

std::unique_ptr<HidConnection> OneHidDevice::Open(std::string_view path) {
  if (path != path_) return nullptr;
  return inner_.Open(path);
}

}  // namespace orvo

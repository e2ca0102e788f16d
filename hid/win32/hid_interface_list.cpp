/*
 * Walks the HID interfaces that SetupAPI reports as present and gathers a path and hardware IDs
 * for each one it takes. ListHidInterfaces obtains the device information set, asks it for an
 * interface and a device element per index, and hands these to ReadPath and ReadHardwareIds. Both
 * readers call their function twice, first for the size and then for the data.
 */
#include "hid/win32/hid_interface_list.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "system/win32/interface_ids.h"
#include "system/win32/wide_text.h"

namespace orvo::win32 {
namespace {

// The interface indices searched, at most.
constexpr DWORD kSearchLimit = 9'999'999;

bool ReadHardwareIds(const SetupApiFunctions& api, HDEVINFO set, SP_DEVINFO_DATA& device,
                     std::vector<std::string>& ids) {
  DWORD size = 0;
  // Without a buffer the call can only report the size in bytes, so its result is ignored; a size
  // still 0 means there is nothing to read.
  api.get_device_registry_property(set, &device, SPDRP_HARDWAREID, nullptr, nullptr, 0, &size);
  if (size == 0) return false;
  // The extra unit makes room for an odd size: 7 bytes get 4 units.
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  if (!api.get_device_registry_property(set, &device, SPDRP_HARDWAREID, nullptr,
                                        reinterpret_cast<BYTE*>(text.data()), size, nullptr)) {
    return false;
  }
  ids = SplitMultiString(text.data(), size / sizeof(wchar_t));
  return true;
}

bool ReadPath(const SetupApiFunctions& api, HDEVINFO set, SP_DEVICE_INTERFACE_DATA& iface,
              std::string& path) {
  DWORD size = 0;
  api.get_device_interface_detail(set, &iface, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return false;
  // Aligned storage for the record; its text follows the fixed part.
  std::vector<std::uint64_t> storage(size / sizeof(std::uint64_t) + 1);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
  // SetupAPI expects the size of the fixed structure here, not that of the whole buffer.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!api.get_device_interface_detail(set, &iface, detail, size, nullptr, nullptr)) {
    return false;
  }
  const std::size_t units =
      (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
  std::wstring_view text(detail->DevicePath, units);
  text = text.substr(0, text.find(L'\0'));
  path = Narrow(text);
  return !path.empty();
}

}  // namespace

std::vector<std::string> SplitMultiString(const wchar_t* text, std::size_t units) {
  std::vector<std::string> strings;
  std::size_t start = 0;
  // The index runs up to units itself, so a last string without a terminator is still taken. For
  // A\0BC\0\0 with 6 units, i = 1 yields A, i = 4 yields BC, and i = 5 equals start and ends the
  // list.
  for (std::size_t i = 0; i <= units; ++i) {
    if (i < units && text[i] != L'\0') continue;
    if (i == start) break;  // an empty string ends the list
    strings.push_back(Narrow(std::wstring_view(text + start, i - start)));
    start = i + 1;
  }
  return strings;
}

bool ListHidInterfaces(const SetupApiFunctions& api, std::vector<HidDeviceInfo>& devices) {
  devices.clear();
  HDEVINFO set = api.get_class_devs(&kHidInterfaceClass, nullptr, nullptr,
                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return false;
  for (DWORD index = 0; index <= kSearchLimit; ++index) {
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    if (!api.enum_device_interfaces(set, nullptr, &kHidInterfaceClass, index, &iface)) break;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!api.enum_device_info(set, index, &device)) break;
    HidDeviceInfo info;
    if (!ReadHardwareIds(api, set, device, info.hardware_ids)) break;
    if (!ReadPath(api, set, iface, info.path)) break;
    devices.push_back(std::move(info));
  }
  // Failures inside the loop break instead of returning, so that the set is released here.
  api.destroy_device_info_list(set);
  return true;
}

}  // namespace orvo::win32

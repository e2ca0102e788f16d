/*
 * Lists the ports present in the system, reading the texts of each from SetupAPI and its registry
 * key. The helpers return empty text on failure, so a missing property only leaves its field
 * empty, while a device without a port name is left out.
 */
#include "links/win32/port_devices.h"

#include <windows.h>
// windows.h first.
#include <setupapi.h>

#include "system/win32/interface_ids.h"
#include "system/win32/wide_text.h"

namespace orvo::win32 {
namespace {

// The first string of a text or text-list property; empty when absent.
std::string TextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  // The first call only asks for the size, in bytes. For 10 bytes the buffer gets 6 characters:
  // the extra zero ends the text even if the stored data does not, and c_str() then stops after
  // the first string of a list.
  DWORD size = 0;
  SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, nullptr, 0, &size);
  if (size < sizeof(wchar_t)) return {};
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr,
                                         reinterpret_cast<BYTE*>(buffer.data()), size, nullptr)) {
    return {};
  }
  return Narrow(buffer.c_str());
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  // Here the size counts characters, not bytes, so it is not divided.
  DWORD size = 0;
  SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &size);
  if (size == 0) return {};
  std::wstring buffer(size + 1, L'\0');
  if (!SetupDiGetDeviceInstanceIdW(set, &device, buffer.data(), size, nullptr)) return {};
  return Narrow(buffer.c_str());
}

std::string PortName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t name[64] = {};
  // Offers 63 of the 64 characters; the last stays zero, because a registry string may be stored
  // without its terminator.
  DWORD size = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  LONG status =
      RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return Narrow(name);
}

}  // namespace

std::vector<PortDevice> ListPortDevices() {
  std::vector<PortDevice> list;
  HDEVINFO set = SetupDiGetClassDevsW(&kPortsSetupClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return list;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device{};
    // SetupAPI checks this size and refuses the structure without it.
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInfo(set, index, &device)) break;
    PortDevice entry;
    entry.port_name = PortName(set, device);
    if (entry.port_name.empty()) continue;
    entry.hardware_id = TextProperty(set, device, SPDRP_HARDWAREID);
    entry.instance_id = InstanceId(set, device);
    entry.description = TextProperty(set, device, SPDRP_DEVICEDESC);
    entry.manufacturer = TextProperty(set, device, SPDRP_MFG);
    list.push_back(std::move(entry));
  }
  // Only after the loop, since each device's data is usable only while its set exists.
  SetupDiDestroyDeviceInfoList(set);
  return list;
}

}  // namespace orvo::win32

// The converter table: finds attached converters on each tick, opens and
// configures new ones, and marks removed ones not ready.
#include <algorithm>
#include <cstring>

#include "app/orvo_firmware_updater_dlg.h"
#include "links/converter_ids.h"
#include "links/d2xx.h"

namespace orvo {
namespace {

constexpr Duration kListPause = 250ms;
constexpr std::uint32_t kMaxDeviceCount = 254;
constexpr std::uint16_t kMaxScans = 10;

std::string_view SerialOf(const CFTDIDevice& device) {
  const auto& serial = device.m_szSerial;
  return {serial.data(), strnlen(serial.data(), serial.size())};
}

}  // namespace

bool MonitorFtdiDevices(COrvoFirmwareUpdaterDlg& dlg) {
  D2xxDriver* d2xx = dlg.m_platform.d2xx();
  if (!d2xx) return false;
  std::uint32_t number = 0;
  if (d2xx->FT_ListDevices(number) != kFtOk) return false;
  if (number == dlg.m_links.m_nDeviceCount) {
    dlg.m_links.m_nDeviceScans = 0;
    return false;
  }

  if (number < dlg.m_links.m_nDeviceCount) {
    for (auto& device : dlg.m_links.m_apDevices) {
      if (!device) continue;
      std::uint32_t rx = 0, tx = 0, event = 0;
      if (d2xx->FT_GetStatus(device->m_hDevice, rx, tx, event) != kFtOk ||
          event == kFtEventDeviceGone) {
        device->m_bReady = false;
      }
    }
    dlg.m_links.m_nDeviceCount = static_cast<std::uint16_t>(number);
    return true;
  }

  if (number >= kMaxDeviceCount) return false;
  for (std::uint32_t i = 0; i < 2 * number; ++i) {
    if (!dlg.m_platform.clock().Sleep(kListPause)) return false;  // stop requested
    std::array<char, 64> serial{};
    if (d2xx->FT_ListDevices(i, serial) != kFtOk) continue;
    // Every listing gets a new record, also a converter that has one: its
    // second record cannot open the converter again and stays not ready.
    for (std::size_t slot = i; slot < kDeviceSlots; ++slot) {
      if (dlg.m_links.m_apDevices[slot]) continue;
      dlg.m_links.m_apDevices[slot] = std::make_unique<CFTDIDevice>();
      serial.back() = '\0';
      std::copy(serial.begin(), serial.end(), dlg.m_links.m_apDevices[slot]->m_szSerial.begin());
      OpenFtdiDevice(dlg, static_cast<std::uint16_t>(slot));
      break;
    }
    dlg.m_links.m_nDeviceCount = static_cast<std::uint16_t>(number);
  }

  // A count that rose but cannot be listed yet is taken after a few passes.
  if (++dlg.m_links.m_nDeviceScans > kMaxScans)
    dlg.m_links.m_nDeviceCount = static_cast<std::uint16_t>(number);
  return true;
}

bool OpenFtdiDevice(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t slot) {
  D2xxDriver* d2xx = dlg.m_platform.d2xx();
  if (!d2xx || slot >= kDeviceSlots || !dlg.m_links.m_apDevices[slot]) return false;
  CFTDIDevice& device = *dlg.m_links.m_apDevices[slot];

  FT_HANDLE handle = 0;
  if (d2xx->FT_OpenEx(SerialOf(device), handle) != kFtOk) return false;
  device.m_hDevice = handle;
  if (d2xx->FT_EE_Read(handle, device.m_programData) != kFtOk) return false;
  if (!IsUnitConverter(device.m_programData.VendorId, device.m_programData.ProductId)) {
    d2xx->FT_Close(handle);
    device.m_hDevice = 0;
    return false;
  }
  if (d2xx->FT_SetBaudRate(handle, 19200) != kFtOk ||
      d2xx->FT_SetDataCharacteristics(handle, 8, 0, 0) != kFtOk ||
      d2xx->FT_SetFlowControl(handle, kFtFlowNone, 0, 0) != kFtOk ||
      d2xx->FT_Purge(handle, kFtPurgeRx | kFtPurgeTx) != kFtOk ||
      d2xx->FT_SetTimeouts(handle, 1, 250) != kFtOk) {
    return false;
  }
  device.m_bReady = true;
  return true;
}

}  // namespace orvo

#include "cli/unit_discovery.h"

#include <cstring>

#include "comport/port_lister.h"
#include "hid/hid_backend.h"
#include "hid/hid_device.h"
#include "links/converter_ids.h"
#include "links/d2xx.h"

namespace orvo {
namespace {

// Whether the converter with `serial` is a unit's converter: its EEPROM
// record carries the ids the converter monitor accepts.
bool IsUnitsConverter(D2xxDriver& d2xx, const std::string& serial) {
  FT_HANDLE handle = 0;
  if (d2xx.FT_OpenEx(serial, handle) != kFtOk) return false;
  FtProgramData data;
  const bool read = d2xx.FT_EE_Read(handle, data) == kFtOk;
  d2xx.FT_Close(handle);
  return read && IsUnitConverter(data.VendorId, data.ProductId);
}

std::vector<UnitBinding> FindConverters(D2xxDriver& d2xx,
                                        const std::function<bool(const UnitBinding&)>& known) {
  std::vector<UnitBinding> units;
  std::uint32_t count = 0;
  if (d2xx.FT_ListDevices(count) != kFtOk) return units;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::array<char, 64> serial{};
    if (d2xx.FT_ListDevices(i, serial) != kFtOk) continue;
    serial.back() = '\0';
    UnitBinding unit{Link::kConverter, std::string(serial.data(), strnlen(serial.data(), 64))};
    if (unit.id.empty()) continue;
    if ((known && known(unit)) || IsUnitsConverter(d2xx, unit.id)) units.push_back(unit);
  }
  return units;
}

}  // namespace

std::vector<UnitBinding> FindUnits(Link link, Platform& platform,
                                   const std::vector<std::string>& ports,
                                   const std::function<bool(const UnitBinding&)>& known) {
  std::vector<UnitBinding> units;
  switch (link) {
    case Link::kConverter:
      if (D2xxDriver* d2xx = platform.d2xx()) units = FindConverters(*d2xx, known);
      break;
    case Link::kComPort: {
      // The ports named that the port list shows now.
      std::vector<std::string> listed;
      std::string failure;
      PortLister* lister = platform.ports();
      if (!lister || !lister->ListPorts(listed, failure)) break;
      for (const std::string& port : ports) {
        if (std::find(listed.begin(), listed.end(), port) != listed.end()) {
          units.push_back({Link::kComPort, port});
        }
      }
      break;
    }
    case Link::kHid: {
      std::vector<HidDeviceInfo> devices;
      if (HidBackend* hid = platform.hid(); hid && hid->Enumerate(devices)) {
        for (const HidDeviceInfo& device : devices) {
          if (CHidDevice::IsBootloader(device)) units.push_back({Link::kHid, device.path});
        }
      }
      break;
    }
    case Link::kEthernet:
      break;
  }
  return units;
}

}  // namespace orvo

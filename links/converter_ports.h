#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "links/converter_entry.h"
#include "links/d2xx.h"

namespace orvo {

// What the converter drivers over the system's serial devices keep alike:
// the list last handed out by index, and the open ports by handle. `Port`
// has at least `converter` (the entry it was opened from), `read_ms` and
// `write_ms`; the rest is the backend's own.
template <typename Port>
class ConverterPorts {
 public:
  // Keeps `found` for SerialAt and gives its size.
  FT_STATUS List(std::vector<ConverterEntry> found, std::uint32_t& count) {
    listed_ = std::move(found);
    count = static_cast<std::uint32_t>(listed_.size());
    return kFtOk;
  }

  FT_STATUS SerialAt(std::uint32_t index, std::array<char, 64>& serial) const {
    if (index >= listed_.size()) return kFtDeviceNotFound;
    CopyD2xxText(listed_[index].serial, serial);
    return kFtOk;
  }

  // The entry of `found` with `serial` in `entry`: kFtDeviceNotFound when
  // there is none, kFtDeviceNotOpened when a handle has its device open.
  FT_STATUS FindToOpen(const std::vector<ConverterEntry>& found, std::string_view serial,
                       const ConverterEntry*& entry) const {
    for (const ConverterEntry& converter : found) {
      if (converter.serial != serial) continue;
      for (const auto& [handle, port] : ports_) {
        if (port.converter.path == converter.path) return kFtDeviceNotOpened;
      }
      entry = &converter;
      return kFtOk;
    }
    return kFtDeviceNotFound;
  }

  FT_HANDLE Add(Port port) {
    FT_HANDLE handle = next_handle_++;
    ports_.emplace(handle, std::move(port));
    return handle;
  }

  Port* Find(FT_HANDLE handle) {
    auto it = ports_.find(handle);
    return it == ports_.end() ? nullptr : &it->second;
  }

  bool Remove(FT_HANDLE handle) { return ports_.erase(handle) != 0; }

  // Every open port, for a backend that must release them itself.
  template <typename Visit>
  void ForEach(Visit visit) {
    for (auto& [handle, port] : ports_) visit(port);
  }

  // The EEPROM record of an open port, from the entry it was found in.
  FT_STATUS ReadProgramData(FT_HANDLE handle, FtProgramData& data) {
    Port* port = Find(handle);
    if (!port) return kFtInvalidHandle;
    data.VendorId = port->converter.vendor_id;
    data.ProductId = port->converter.product_id;
    CopyD2xxText(port->converter.manufacturer, data.Manufacturer);
    CopyD2xxText("", data.ManufacturerId);
    CopyD2xxText(port->converter.description, data.Description);
    CopyD2xxText(port->converter.serial, data.SerialNumber);
    return kFtOk;
  }

  FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t read_ms, std::uint32_t write_ms) {
    Port* port = Find(handle);
    if (!port) return kFtInvalidHandle;
    port->read_ms = read_ms;
    port->write_ms = write_ms;
    return kFtOk;
  }

 private:
  std::vector<ConverterEntry> listed_;
  std::map<FT_HANDLE, Port> ports_;
  FT_HANDLE next_handle_ = 1;
};

}  // namespace orvo

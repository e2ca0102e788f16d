/*
 * Recognises converters among the system's ports by the ids in their hardware and instance texts,
 * and builds a ConverterEntry for each match. Ports that do not match are left out and the order
 * of the rest is kept.
 */
#include "links/win32/device_ids.h"

#include <algorithm>
#include <cctype>

namespace orvo::win32 {
namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char above 127 can be.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The four hex digits after `key` ("VID_") in `text`.
bool IdAfter(const std::string& text, std::string_view key, std::uint16_t& value) {
  std::size_t at = text.find(key);
  if (at == std::string::npos || at + key.size() + 4 > text.size()) return false;
  return ParseHex16(std::string_view(text).substr(at + key.size(), 4), value);
}

// "FTDIBUS\VID_0403+PID_6001+A5XK3RJTA\0000" gives the part between the last plus and the last
// backslash, "A5XK3RJTA". Without a plus, the text after the last backslash is taken.
std::string SerialFromInstance(const std::string& instance) {
  std::size_t end = instance.rfind('\\');
  if (end == std::string::npos) return {};
  std::size_t plus = instance.rfind('+', end);
  std::size_t start = plus != std::string::npos ? plus + 1 : end + 1;
  if (plus == std::string::npos) end = instance.size();
  return instance.substr(start, end - start);
}

}  // namespace

std::optional<ConverterEntry> ConverterFromPortDevice(const PortDevice& device) {
  if (device.port_name.empty()) return std::nullopt;
  const std::string hardware = Upper(device.hardware_id);
  const std::string instance = Upper(device.instance_id);
  ConverterEntry converter;
  // Both ids must come from the same text; the instance id is tried only when the hardware id
  // lacks one of them.
  const bool ids = (IdAfter(hardware, "VID_", converter.vendor_id) &&
                    IdAfter(hardware, "PID_", converter.product_id)) ||
                   (IdAfter(instance, "VID_", converter.vendor_id) &&
                    IdAfter(instance, "PID_", converter.product_id));
  const bool ftdi_bus = instance.starts_with("FTDIBUS\\");
  if (!ids || (!ftdi_bus && converter.vendor_id != kFtdiVendorId)) return std::nullopt;
  converter.path = device.port_name;
  // Read from the original text, not the upper-case copy, to keep the serial number's case.
  converter.serial = SerialFromInstance(device.instance_id);
  if (converter.serial.empty()) converter.serial = device.port_name;
  converter.description = device.description;
  converter.manufacturer = device.manufacturer;
  return converter;
}

std::vector<ConverterEntry> ConvertersFromPortDevices(std::span<const PortDevice> devices) {
  std::vector<ConverterEntry> list;
  for (const PortDevice& device : devices) {
    if (auto converter = ConverterFromPortDevice(device)) list.push_back(std::move(*converter));
  }
  return list;
}

}  // namespace orvo::win32

#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "links/converter_entry.h"

namespace orvo::win32 {

// One device of the system's "Ports" class, as SetupAPI describes it.
struct PortDevice {
  std::string hardware_id;  // the first string of its hardware-ID list
  std::string instance_id;  // the device instance id
  std::string port_name;    // "COM3", from the device's PortName value
  std::string description;
  std::string manufacturer;
};

inline constexpr std::uint16_t kFtdiVendorId = 0x0403;

// The converter behind a COM port of FTDI's virtual COM port driver, whose
// devices read "FTDIBUS\VID_0403+PID_6001+A5XK3RJTA\0000" (ids and the
// serial number with the channel letter) with hardware ids
// "FTDIBUS\COMPORT&VID_0403&PID_6001"; a port of another driver counts when
// its ids carry FTDI's vendor id, and its serial number is the last part of
// its instance id. nullopt for other ports and for ports without a name.
std::optional<ConverterEntry> ConverterFromPortDevice(const PortDevice& device);

std::vector<ConverterEntry> ConvertersFromPortDevices(std::span<const PortDevice> devices);

}  // namespace orvo::win32

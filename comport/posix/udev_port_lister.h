#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "comport/port_lister.h"

namespace orvo::posix {

inline constexpr const char* kSerialPortListVariable = "ORVO_SERIAL_PORTS";

// Splits "PATH[,PATH...]"; empty items are skipped.
std::vector<std::string> ParsePortList(std::string_view text);

// The serial ports of a Linux system through libudev: every tty device with
// a driver behind it (USB serial, CDC ACM, platform and PCI UARTs), by its
// device path. 8250-style ports that the driver found no UART for are left
// out. ORVO_SERIAL_PORTS, when set, replaces the list.
class UdevPortLister final : public PortLister {
 public:
  bool ListPorts(std::vector<std::string>& names, std::string& failure) override;
};

}  // namespace orvo::posix

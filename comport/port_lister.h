#pragma once

#include <string>
#include <vector>

namespace orvo {

// The system's list of serial ports, by the names the COM port link opens
// them with (the device path on POSIX systems, "COM3" on Windows).
class PortLister {
 public:
  virtual ~PortLister() = default;
  // Appends the present ports, in the system's order. On failure returns
  // false and puts the log text that explains it (ending in "\r\n") in
  // `failure`.
  virtual bool ListPorts(std::vector<std::string>& names, std::string& failure) = 0;
};

}  // namespace orvo

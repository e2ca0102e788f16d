#pragma once

#include <functional>
#include <vector>

#include "doctor/device_finding.h"
#include "doctor/posix/proc_facts.h"

namespace orvo::posix {

// The devices a unit may show up as on a Linux machine, each opened once
// to see whether the updater could use it.
class PosixDoctor final : public DeviceDoctor {
 public:
  // Lists the candidate devices with their ids; nothing is opened yet.
  using Lister = std::function<std::vector<DeviceProbe>()>;
  struct Sources {
    Lister converters;  // converter ttys, and converter ids with no driver bound
    Lister serial_ports;
    Lister hid_bootloaders;
  };

  // The system's own lists (libudev, ORVO_FTDI_DEVICES, ORVO_SERIAL_PORTS).
  static Sources SystemSources();

  explicit PosixDoctor(Sources sources = SystemSources(), FactRoots roots = {});
  std::vector<DeviceFinding> Examine() override;

 private:
  Sources sources_;
  FactRoots roots_;
};

}  // namespace orvo::posix

/*
 * Works in two passes: the listers first build one list of devices, then each device is opened,
 * its holders, lock file and group are looked up, and ClassifyDevice judges it. Findings keep the
 * listers' order.
 */
#include "doctor/posix/posix_doctor.h"

#include <unistd.h>

#include <algorithm>

#include "doctor/classify.h"

namespace orvo::posix {

PosixDoctor::PosixDoctor(Sources sources, FactRoots roots)
    : sources_(std::move(sources)), roots_(std::move(roots)) {}

std::vector<DeviceFinding> PosixDoctor::Examine() {
  std::vector<DeviceProbe> probes;
  // The first lister to name a path decides its kind, so converters must come before serial ports.
  for (const Lister* list :
       {&sources_.converters, &sources_.serial_ports, &sources_.hid_bootloaders}) {
    // Calling an empty std::function would throw.
    if (!*list) continue;
    for (DeviceProbe& probe : (*list)()) {
      // A converter's tty is also a serial port: name it once, as a converter.
      const bool listed = std::any_of(probes.begin(), probes.end(), [&](const DeviceProbe& p) {
        return !probe.path.empty() && p.path == probe.path;
      });
      if (!listed) probes.push_back(std::move(probe));
    }
  }

  HostFacts common;
  common.modem_manager_running = ModemManagerRunning(roots_);
  common.udev_rule_installed = UdevRuleInstalled(roots_);
  const int self = static_cast<int>(getpid());
  std::vector<DeviceFinding> findings;
  for (DeviceProbe& probe : probes) {
    // A copy per device, so one node's group facts do not carry over to the next.
    HostFacts host = common;
    // Without a driver there is no terminal to open or look up, and the path may be just a USB
    // name.
    if (probe.driver_bound) {
      ProbeOpen(probe);
      probe.holders = FindHolders(roots_, probe.path, self);
      probe.lock_file_pid = LockFilePid(roots_, probe.path);
      DeviceGroup(probe.path, host);
    }
    findings.push_back(ClassifyDevice(probe, host));
  }
  return findings;
}

}  // namespace orvo::posix

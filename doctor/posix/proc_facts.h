#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "doctor/device_finding.h"

namespace orvo::posix {

// Where the machine's facts are read from; tests point these at a fake tree.
struct FactRoots {
  std::filesystem::path proc = "/proc";
  std::vector<std::filesystem::path> lock_dirs = {"/run/lock", "/var/lock"};
  std::vector<std::filesystem::path> rule_dirs = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                                  "/usr/lib/udev/rules.d", "/lib/udev/rules.d",
                                                  "/usr/local/lib/udev/rules.d"};
};

// The processes (other than `self_pid`) that have `device` open, from the
// fd links under proc.
std::vector<DeviceHolder> FindHolders(const FactRoots& roots, const std::filesystem::path& device,
                                      int self_pid);

// Whether a process named ModemManager runs.
bool ModemManagerRunning(const FactRoots& roots);

// The pid in a UUCP lock file "LCK..ttyUSB0" for `device`, 0 when there is
// none or its process is gone.
int LockFilePid(const FactRoots& roots, const std::filesystem::path& device);

// Whether the updater's udev rules file is in one of the rule folders.
bool UdevRuleInstalled(const FactRoots& roots);

// Opens `probe.path` as the updater would (read-write, a terminal for
// serial devices, an exclusive flock) and records what refused it.
void ProbeOpen(DeviceProbe& probe);

// The group that owns the node and whether this process belongs to it.
void DeviceGroup(const std::filesystem::path& device, HostFacts& host);

}  // namespace orvo::posix

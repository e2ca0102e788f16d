/*
 * Turns the raw facts of a probe into a cause and a sentence, then formats those sentences for the
 * log and the device list. ClassifyDevice tests the causes in a fixed order and the first match
 * wins, so moving a test changes verdicts. The wording comes from doctor_msg, and the formatters
 * print the stored reason without judging again.
 */
#include "doctor/classify.h"

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "doctor/doctor_messages.h"

namespace orvo {
namespace {

constexpr std::string_view kModemManagerName = "ModemManager";

bool HeldByModemManager(const DeviceProbe& probe) {
  for (const DeviceHolder& holder : probe.holders) {
    if (holder.name == kModemManagerName) return true;
  }
  return false;
}

std::string Holders(const DeviceProbe& probe) {
  std::string text;
  for (const DeviceHolder& holder : probe.holders) {
    if (!text.empty()) text += ", ";
    text += Format("%s (pid %d)", holder.name.c_str(), holder.pid);
  }
  return text;
}

std::string Rule() {
  return std::string(doctor_msg::kUdevRuleFile);
}

// Joins up to three parts: the refusal, the group hint when the group's name is known and the user
// is outside it, and advice that depends on whether the rule is installed.
std::string PermissionReason(const HostFacts& host) {
  std::string reason(doctor_msg::kPermission);
  if (!host.device_group.empty() && !host.in_device_group) {
    reason += Format(doctor_msg::kNotInGroup, host.device_group.c_str());
  }
  reason += host.udev_rule_installed ? std::string(doctor_msg::kPermissionWithRule)
                                     : Format(doctor_msg::kPermissionNoRule, Rule().c_str());
  return reason;
}

// ENOENT means the node itself is gone; ENODEV and ENXIO mean the node is there but no device
// answers behind it.
bool IsGoneError(int error) {
  return error == ENOENT || error == ENODEV || error == ENXIO;
}

}  // namespace

std::string_view DeviceKindName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::kConverter:
      return doctor_msg::kKindConverter;
    case DeviceKind::kSerialPort:
      return doctor_msg::kKindSerialPort;
    case DeviceKind::kHidBootloader:
      return doctor_msg::kKindHidBootloader;
  }
  // Only a value outside the enumerators gets here.
  return doctor_msg::kKindSerialPort;
}

std::string DeviceTitle(const DeviceProbe& probe) {
  std::string title = probe.path;
  // Two zero ids count as unknown, and the serial is then left out too. The kind is not part of
  // the title; CauseLines and DeviceListing print it in front.
  if (probe.vendor_id != 0 || probe.product_id != 0) {
    title += Format(" (%04X:%04X", probe.vendor_id, probe.product_id);
    if (!probe.serial.empty()) title += Format(", serial %s", probe.serial.c_str());
    title += ")";
  }
  return title;
}

DeviceFinding ClassifyDevice(const DeviceProbe& probe, const HostFacts& host) {
  DeviceFinding finding{probe, DeviceCause::kUsable, std::string(doctor_msg::kUsable)};
  auto verdict = [&finding](DeviceCause cause, std::string reason) {
    finding.cause = cause;
    finding.reason = std::move(reason);
    return finding;
  };
  const std::string holders = Holders(probe);
  const std::string held_by = holders.empty() ? "" : Format(doctor_msg::kHeldBy, holders.c_str());

  // Must come first: Examine does not open a device without a driver, so its open_error is still 0
  // and it would otherwise pass as usable.
  if (!probe.driver_bound)
    return verdict(DeviceCause::kNoDriver, Format(doctor_msg::kNoDriver, Rule().c_str()));
  if (IsGoneError(probe.open_error))
    return verdict(DeviceCause::kGone, std::string(doctor_msg::kGone));
  // Ahead of the permission, busy and lock tests, so ModemManager is named as the cause even when
  // the open itself succeeded.
  if (HeldByModemManager(probe)) {
    return verdict(DeviceCause::kModemManager, Format(doctor_msg::kModemManager, Rule().c_str()));
  }
  if (probe.open_error == EACCES || probe.open_error == EPERM) {
    return verdict(DeviceCause::kPermission, PermissionReason(host));
  }
  if (probe.open_error == EBUSY) {
    std::string reason = std::string(doctor_msg::kBusy) + held_by;
    // ModemManager is only suspected here, so it is mentioned just when no holder could be named
    // and no rule keeps it away.
    if (host.modem_manager_running && !host.udev_rule_installed && holders.empty()) {
      reason += Format(doctor_msg::kModemManagerProbing, Rule().c_str());
    }
    return verdict(DeviceCause::kBusy, reason);
  }
  if (probe.open_error == ENOTTY)
    return verdict(DeviceCause::kNotSerial, std::string(doctor_msg::kNotSerial));
  if (probe.open_error != 0) {
    return verdict(DeviceCause::kOtherError,
                   Format(doctor_msg::kOtherError, std::strerror(probe.open_error)));
  }
  // Either sign is enough: a lock file with a live pid blocks the device even if the flock was
  // granted.
  if (probe.lock_refused || probe.lock_file_pid != 0) {
    std::string reason(doctor_msg::kLocked);
    if (probe.lock_file_pid != 0) reason += Format(doctor_msg::kLockFile, probe.lock_file_pid);
    return verdict(DeviceCause::kLocked, reason + held_by);
  }
  // Another program that has the device open without locking it does not stop the updater. The
  // device stays kUsable and the reason reads like "usable (also open in foo (pid 12))".
  if (!holders.empty()) finding.reason += Format(doctor_msg::kAlsoOpenIn, holders.c_str());
  return finding;
}

std::string CauseLines(std::span<const DeviceFinding> findings) {
  std::string lines;
  for (const DeviceFinding& finding : findings) {
    // When every device is usable the result is empty, which AppendNoUnitCauses checks before it
    // logs.
    if (finding.cause == DeviceCause::kUsable) continue;
    lines += Format(doctor_msg::kCauseLine, std::string(DeviceKindName(finding.probe.kind)).c_str(),
                    DeviceTitle(finding.probe).c_str(), finding.reason.c_str());
  }
  return lines;
}

std::string DeviceListing(std::span<const DeviceFinding> findings) {
  std::string text;
  for (const DeviceFinding& finding : findings) {
    // The longest kind name, "HID bootloader", has 14 characters, so a width of 15 keeps the
    // titles aligned.
    text += Format("%-15s %s: %s\n", std::string(DeviceKindName(finding.probe.kind)).c_str(),
                   DeviceTitle(finding.probe).c_str(), finding.reason.c_str());
  }
  if (findings.empty()) text = doctor_msg::kNothingFound;
  return text;
}

}  // namespace orvo

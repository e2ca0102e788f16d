/*
 * Holds the wording of the verdicts, partly as whole sentences and partly as fragments that
 * ClassifyDevice and its helpers join. Texts that begin with "; " or " (" are suffixes and make no
 * sense alone. Those with %s or %d are Format patterns, so their placeholders must keep matching
 * the arguments at the call in number, order and type.
 */
#pragma once

#include <string_view>

namespace orvo::doctor_msg {

// Name of the udev rules file the package installs.
inline constexpr std::string_view kUdevRuleFile = "70-orvo-updater.rules";

inline constexpr std::string_view kUsable = "usable";
inline constexpr std::string_view kPermission = "permission denied";
inline constexpr std::string_view kPermissionNoRule =
    "; the udev rule %s is not installed (install it, or join the group that owns the device)";
inline constexpr std::string_view kPermissionWithRule =
    "; the udev rule is installed: unplug and replug the unit, or log in again";
// Goes between kPermission and one of the two rule texts: "permission denied; you are not in the
// group 'dialout'; the udev rule ...".
inline constexpr std::string_view kNotInGroup = "; you are not in the group '%s'";
inline constexpr std::string_view kBusy = "busy: another program has it open exclusively";
inline constexpr std::string_view kLocked = "locked by another program";
inline constexpr std::string_view kLockFile = " (lock file of pid %d)";
inline constexpr std::string_view kModemManager =
    "ModemManager has it open; the udev rule %s tells it to leave the unit alone";
inline constexpr std::string_view kModemManagerProbing =
    "; ModemManager is running and may be probing it (the udev rule %s stops that)";
inline constexpr std::string_view kNoDriver =
    "no serial driver is bound to it; the udev rule %s binds ftdi_sio to the unit's ids";
inline constexpr std::string_view kGone = "it went away before it could be opened";
inline constexpr std::string_view kNotSerial = "not a serial device";
inline constexpr std::string_view kOtherError = "cannot be opened: %s";
// Follows kBusy, or kLocked with its optional kLockFile: "locked by another program (lock file of
// pid 812); held by foo (pid 812)".
inline constexpr std::string_view kHeldBy = "; held by %s";
inline constexpr std::string_view kAlsoOpenIn = " (also open in %s)";

// The extra log line a "no unit" box gets, one per device that was refused.
inline constexpr std::string_view kCauseLine = "Cause: %s %s: %s\r\n";
// The placeholder takes the requested kinds joined by " or ", as in "no converter or serial port
// is attached".
inline constexpr std::string_view kNothingAttached = "Cause: no %s is attached\r\n";
inline constexpr std::string_view kNothingFound =
    "no converter, serial port or HID bootloader found\n";

inline constexpr std::string_view kKindConverter = "converter";
inline constexpr std::string_view kKindSerialPort = "serial port";
inline constexpr std::string_view kKindHidBootloader = "HID bootloader";

}  // namespace orvo::doctor_msg

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// The three kinds of device a unit shows up as.
enum class DeviceKind { kConverter, kSerialPort, kHidBootloader };

// Why a device the system lists can or cannot be used.
enum class DeviceCause {
  kUsable,
  kPermission,    // the open was refused (EACCES, EPERM)
  kBusy,          // another program holds it exclusively (EBUSY)
  kLocked,        // another program holds its lock (flock or lock file)
  kModemManager,  // ModemManager holds or probes it
  kNoDriver,      // a converter with no serial driver bound to it
  kGone,          // it went away between the list and the open
  kNotSerial,     // the node is not a terminal
  kOtherError,    // any other failure of the open
};

// A program that has the device open, as /proc shows it.
struct DeviceHolder {
  int pid = 0;
  std::string name;
};

// What a probe of one device found: the raw facts, before any judgement.
struct DeviceProbe {
  DeviceKind kind = DeviceKind::kSerialPort;
  std::string path;  // the device node ("/dev/ttyUSB0", "/dev/hidraw2"), or a USB name
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string serial;
  bool driver_bound = true;   // false: a USB device with no serial driver
  int open_error = 0;         // errno of the open, 0 when it opened
  bool lock_refused = false;  // opened, but another program holds its flock
  int lock_file_pid = 0;      // the pid of a UUCP lock file, 0 when none
  std::vector<DeviceHolder> holders;
};

// Facts about the machine that explain a refusal.
struct HostFacts {
  bool modem_manager_running = false;
  bool udev_rule_installed = false;
  std::string device_group;  // the group that owns the node ("dialout"), if known
  bool in_device_group = false;
};

// One device and the verdict on it.
struct DeviceFinding {
  DeviceProbe probe;
  DeviceCause cause = DeviceCause::kUsable;
  std::string reason;  // one sentence, in the program's words
};

// Looks at what is attached and says why each device is or is not usable.
// Backends gather the facts; the verdicts come from ClassifyDevice.
class DeviceDoctor {
 public:
  virtual ~DeviceDoctor() = default;
  virtual std::vector<DeviceFinding> Examine() = 0;
};

}  // namespace orvo

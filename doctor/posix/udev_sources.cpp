// The system's device lists for the doctor, through libudev (or the
// ORVO_FTDI_DEVICES and ORVO_SERIAL_PORTS lists when they are set).
#include <libudev.h>

#include <cstdlib>
#include <set>

#include "comport/posix/udev_port_lister.h"
#include "doctor/posix/posix_doctor.h"
#include "hid/hid_device.h"
#include "links/converter_ids.h"
#include "links/posix/converter_list.h"

namespace orvo::posix {
namespace {

// The returned text belongs to the udev device, so it is copied into a string that can outlive it.
// A null device or an absent attribute gives an empty string.
std::string UsbAttribute(udev_device* device, const char* name) {
  const char* value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
  return value ? value : "";
}

// Calls `visit(device, usb_parent)` for each device of `subsystem` that sits
// on a USB device.
template <typename Visit>
void ForEachUdevDevice(const char* subsystem, const char* devtype, Visit visit) {
  udev* context = udev_new();
  if (!context) return;
  if (udev_enumerate* enumerate = udev_enumerate_new(context)) {
    udev_enumerate_add_match_subsystem(enumerate, subsystem);
    if (devtype) udev_enumerate_add_match_property(enumerate, "DEVTYPE", devtype);
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
      udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
      // A device can disappear between the scan and this lookup.
      if (!device) continue;
      // With a devtype the listed device is itself the USB device; without one its USB parent is
      // looked up. The parent belongs to the child and gets no unref of its own, so a visitor must
      // not keep either pointer.
      udev_device* usb =
          devtype ? device
                  : udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
      if (usb) visit(device, usb);
      udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
  }
  udev_unref(context);
}

// False when either id cannot be parsed; a bad vendor id leaves the product untouched.
bool UsbIds(udev_device* usb, std::uint16_t& vendor, std::uint16_t& product) {
  return ParseHex16(UsbAttribute(usb, "idVendor"), vendor) &&
         ParseHex16(UsbAttribute(usb, "idProduct"), product);
}

// Two passes: converters that have a tty, then USB devices with a unit's ids that the first pass
// did not cover.
std::vector<DeviceProbe> Converters() {
  std::vector<DeviceProbe> probes;
  std::set<std::string> serials;
  for (const ConverterEntry& entry : ListConverters()) {
    DeviceProbe probe;
    probe.kind = DeviceKind::kConverter;
    probe.path = entry.path;
    probe.vendor_id = entry.vendor_id;
    probe.product_id = entry.product_id;
    probe.serial = entry.serial;
    // Remembered so that the USB pass can recognise a unit already listed through its tty.
    serials.insert(entry.serial);
    probes.push_back(std::move(probe));
  }
  // With the variable set, even to an empty value, only the listed converters are reported and the
  // USB scan is skipped.
  if (std::getenv(kConverterListVariable)) return probes;
  // A unit whose converter has no tty: the kernel's FTDI driver does not know its ids.
  ForEachUdevDevice("usb", "usb_device", [&](udev_device*, udev_device* usb) {
    DeviceProbe probe;
    if (!UsbIds(usb, probe.vendor_id, probe.product_id)) return;
    if (!IsUnitConverter(probe.vendor_id, probe.product_id)) return;
    probe.serial = UsbAttribute(usb, "serial");
    if (serials.count(probe.serial)) return;
    const char* node = udev_device_get_devnode(usb);
    probe.kind = DeviceKind::kConverter;
    // There is no tty to name, so the USB node stands in, or the sysfs path if there is no node
    // either.
    probe.path = node ? node : udev_device_get_syspath(usb);
    // Makes Examine skip the open and ClassifyDevice answer kNoDriver.
    probe.driver_bound = false;
    probes.push_back(std::move(probe));
  });
  return probes;
}

std::vector<DeviceProbe> SerialPorts() {
  std::vector<DeviceProbe> probes;
  std::vector<std::string> names;
  std::string failure;
  UdevPortLister lister;
  // A failed listing is treated like a machine without ports; the failure text is dropped.
  if (!lister.ListPorts(names, failure)) return probes;
  for (std::string& name : names) {
    DeviceProbe probe;
    probe.kind = DeviceKind::kSerialPort;
    // The ids stay 0 for these ports, so DeviceTitle shows the path alone.
    probe.path = std::move(name);
    probes.push_back(std::move(probe));
  }
  return probes;
}

std::vector<DeviceProbe> HidBootloaders() {
  std::vector<DeviceProbe> probes;
  // The ids are attributes of the USB parent, not of the hidraw node, so both devices are needed
  // here.
  ForEachUdevDevice("hidraw", nullptr, [&](udev_device* hidraw, udev_device* usb) {
    DeviceProbe probe;
    const char* node = udev_device_get_devnode(hidraw);
    if (!node || !UsbIds(usb, probe.vendor_id, probe.product_id)) return;
    // Keyboards, mice and other HID devices have hidraw nodes too; only the bootloader's exact id
    // pair is kept.
    if (probe.vendor_id != kBootloaderVendorId || probe.product_id != kBootloaderProductId) {
      return;
    }
    probe.kind = DeviceKind::kHidBootloader;
    probe.path = node;
    probes.push_back(std::move(probe));
  });
  return probes;
}

}  // namespace

PosixDoctor::Sources PosixDoctor::SystemSources() {
  // The order must follow the fields of Sources: all three have the same type, so a swap would
  // still compile.
  return {&Converters, &SerialPorts, &HidBootloaders};
}

}  // namespace orvo::posix

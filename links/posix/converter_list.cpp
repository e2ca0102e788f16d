#include "links/posix/converter_list.h"

#include <libudev.h>

#include <cstdlib>
#include <cstring>

namespace orvo::posix {
namespace {

constexpr const char* kFtdiDriver = "ftdi_sio";

std::string Attribute(udev_device* device, const char* name) {
  const char* value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
  return value ? value : "";
}

bool DrivenByFtdi(udev_device* device) {
  for (udev_device* d = device; d; d = udev_device_get_parent(d)) {
    const char* driver = udev_device_get_driver(d);
    if (driver && std::strcmp(driver, kFtdiDriver) == 0) return true;
  }
  return false;
}

std::vector<ConverterEntry> ListUdevConverters() {
  std::vector<ConverterEntry> list;
  udev* context = udev_new();
  if (!context) return list;
  udev_enumerate* enumerate = udev_enumerate_new(context);
  if (enumerate) {
    udev_enumerate_add_match_subsystem(enumerate, "tty");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
      udev_device* tty = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
      if (!tty) continue;
      const char* node = udev_device_get_devnode(tty);
      udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
      ConverterEntry converter;
      if (node && usb && DrivenByFtdi(tty) &&
          ParseHex16(Attribute(usb, "idVendor"), converter.vendor_id) &&
          ParseHex16(Attribute(usb, "idProduct"), converter.product_id)) {
        converter.path = node;
        converter.serial = Attribute(usb, "serial");
        converter.description = Attribute(usb, "product");
        converter.manufacturer = Attribute(usb, "manufacturer");
        list.push_back(std::move(converter));
      }
      udev_device_unref(tty);  // also releases its parents
    }
    udev_enumerate_unref(enumerate);
  }
  udev_unref(context);
  return list;
}

}  // namespace

std::vector<ConverterEntry> ListConverters() {
  if (const char* named = std::getenv(kConverterListVariable)) return ParseConverterList(named);
  return ListUdevConverters();
}

}  // namespace orvo::posix

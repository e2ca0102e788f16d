#include "comport/posix/udev_port_lister.h"

#include <libudev.h>

#include <cstdlib>
#include <cstring>

#include "comport/comport_messages.h"

namespace orvo::posix {
namespace {

// A port that the 8250 driver reserved without finding a UART reports type 0.
bool IsPresentUart(udev_device* tty, udev_device* parent) {
  const char* driver = udev_device_get_driver(parent);
  if (!driver || std::strcmp(driver, "serial8250") != 0) return true;
  const char* type = udev_device_get_sysattr_value(tty, "type");
  return type && std::strcmp(type, "0") != 0;
}

}  // namespace

std::vector<std::string> ParsePortList(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    if (!item.empty()) names.emplace_back(item);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return names;
}

bool UdevPortLister::ListPorts(std::vector<std::string>& names, std::string& failure) {
  if (const char* named = std::getenv(kSerialPortListVariable)) {
    const auto list = ParsePortList(named);
    names.insert(names.end(), list.begin(), list.end());
    return true;
  }
  udev* context = udev_new();
  if (!context) {
    failure = msg::kPortListFailed;
    return false;
  }
  udev_enumerate* enumerate = udev_enumerate_new(context);
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate, "tty") < 0 ||
      udev_enumerate_scan_devices(enumerate) < 0) {
    if (enumerate) udev_enumerate_unref(enumerate);
    udev_unref(context);
    failure = msg::kPortListFailed;
    return false;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
    udev_device* tty = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
    if (!tty) continue;
    const char* node = udev_device_get_devnode(tty);
    udev_device* parent = udev_device_get_parent(tty);
    // Virtual terminals, ptys and consoles have no device with a driver.
    if (node && parent && udev_device_get_driver(parent) && IsPresentUart(tty, parent)) {
      names.emplace_back(node);
    }
    udev_device_unref(tty);  // also releases its parent
  }
  udev_enumerate_unref(enumerate);
  udev_unref(context);
  return true;
}

}  // namespace orvo::posix

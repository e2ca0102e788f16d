#include "links/posix/converter_list.h"

#include <libudev.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace orvo::posix {
namespace {

constexpr const char* kFtdiDriver = "ftdi_sio";

bool ParseHex16(std::string_view text, std::uint16_t& value) {
  if (text.empty() || text.size() > 4) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return error == std::errc() && end == text.data() + text.size();
}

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

std::vector<ConverterEntry> ParseConverterList(std::string_view text) {
  std::vector<ConverterEntry> list;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);

    std::size_t equals = item.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    std::string_view rest = item.substr(equals + 1);
    std::size_t pid_colon = rest.rfind(':');
    if (pid_colon == std::string_view::npos || pid_colon == 0) continue;
    std::size_t vid_colon = rest.rfind(':', pid_colon - 1);
    if (vid_colon == std::string_view::npos) continue;

    ConverterEntry converter;
    converter.path = std::string(item.substr(0, equals));
    converter.serial = std::string(rest.substr(0, vid_colon));
    if (!ParseHex16(rest.substr(vid_colon + 1, pid_colon - vid_colon - 1), converter.vendor_id) ||
        !ParseHex16(rest.substr(pid_colon + 1), converter.product_id)) {
      continue;
    }
    list.push_back(std::move(converter));
  }
  return list;
}

std::vector<ConverterEntry> ListConverters() {
  if (const char* named = std::getenv(kConverterListVariable)) return ParseConverterList(named);
  return ListUdevConverters();
}

}  // namespace orvo::posix

/*
 * Feeds descriptions of system ports to the functions that pick out FTDI converters, and compares
 * paths, ids and serial numbers. A table covers single ports, accepted and rejected; the later
 * tests cover whole lists, one made from ports and one parsed from text.
 */
#include <gtest/gtest.h>

#include "links/win32/device_ids.h"

namespace orvo::win32 {
namespace {

// One port and the converter expected from it. When converter is false the ids and the serial
// number are only fillers, since the loop moves on before comparing them.
struct PortCase {
  const char* name;
  PortDevice device;
  bool converter;
  std::uint16_t vendor_id;
  std::uint16_t product_id;
  const char* serial;
};

TEST(DeviceIdsTest, ConvertersAreTheFtdiPortsWithTheirIdsAndSerialNumbers) {
  // The serial number comes from the instance id, the second string: after the second '+' for
  // FTDIBUS, as in VID_0403+PID_6001+A5XK3RJTA, and after the last backslash for USB. Its letter
  // case is kept.
  const PortCase cases[] = {
      {"FTDI bus driver",
       {"FTDIBUS\\COMPORT&VID_0403&PID_6001", "FTDIBUS\\VID_0403+PID_6001+A5XK3RJTA\\0000", "COM7",
        "USB Serial Port", "FTDI"},
       true,
       0x0403,
       0x6001,
       "A5XK3RJTA"},
      {"lower-case ids",
       {"ftdibus\\comport&vid_0403&pid_6015", "ftdibus\\vid_0403+pid_6015+dn01abcda\\0000", "COM12",
        "", ""},
       true,
       0x0403,
       0x6015,
       "dn01abcda"},
      {"another driver with FTDI's vendor id",
       {"USB\\VID_0403&PID_6010&REV_0700", "USB\\VID_0403&PID_6010\\FT123456", "COM4", "", ""},
       true,
       0x0403,
       0x6010,
       "FT123456"},
      {"another vendor",
       {"USB\\VID_067B&PID_2303&REV_0300", "USB\\VID_067B&PID_2303\\5&1A2B3C&0&1", "COM5", "", ""},
       false,
       0,
       0,
       ""},
      {"built-in port",
       {"ACPI\\PNP0501", "ACPI\\PNP0501\\1", "COM1", "Communications Port", ""},
       false,
       0,
       0,
       ""},
      {"no port name",
       {"FTDIBUS\\COMPORT&VID_0403&PID_6001", "FTDIBUS\\VID_0403+PID_6001+X\\0000", "", "", ""},
       false,
       0,
       0,
       ""},
      {"ids cut short",
       {"FTDIBUS\\COMPORT&VID_04", "FTDIBUS\\VID_04", "COM9", "", ""},
       false,
       0,
       0,
       ""},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto converter = ConverterFromPortDevice(c.device);
    // A mismatch here ends the whole test, so later rows do not run; the EXPECT lines below let
    // the loop go on.
    ASSERT_EQ(converter.has_value(), c.converter);
    if (!converter) continue;
    EXPECT_EQ(converter->path, c.device.port_name);
    EXPECT_EQ(converter->vendor_id, c.vendor_id);
    EXPECT_EQ(converter->product_id, c.product_id);
    EXPECT_EQ(converter->serial, c.serial);
    EXPECT_EQ(converter->description, c.device.description);
  }
}

TEST(DeviceIdsTest, TheListKeepsTheSystemsOrderAndDropsOtherPorts) {
  const PortDevice devices[] = {
      {"FTDIBUS\\COMPORT&VID_0403&PID_6001", "FTDIBUS\\VID_0403+PID_6001+B1\\0000", "COM8", "", ""},
      {"ACPI\\PNP0501", "ACPI\\PNP0501\\1", "COM1", "", ""},
      {"FTDIBUS\\COMPORT&VID_0403&PID_6001", "FTDIBUS\\VID_0403+PID_6001+A1\\0000", "COM3", "", ""},
  };
  // COM8 has to stay ahead of COM3: the result follows the input order and is not sorted by port
  // name or serial number.
  auto list = ConvertersFromPortDevices(devices);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, "COM8");
  EXPECT_EQ(list[0].serial, "B1");
  EXPECT_EQ(list[1].path, "COM3");
}

TEST(DeviceIdsTest, NamedConvertersMayBeComPorts) {
  // Each entry reads path=serial:vendor:product with hexadecimal ids, so 6015 becomes 0x6015. The
  // entry without that form is dropped and the others are kept.
  auto list = ParseConverterList("COM33=ORVOSIM1:0403:6001,COM34=X:403:6015,bad");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, "COM33");
  EXPECT_EQ(list[0].serial, "ORVOSIM1");
  EXPECT_EQ(list[1].product_id, 0x6015);
}

}  // namespace
}  // namespace orvo::win32

#include "doctor/classify.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "doctor/device_finding.h"

namespace orvo {
namespace {

DeviceProbe Converter() {
  DeviceProbe probe;
  probe.kind = DeviceKind::kConverter;
  probe.path = "/dev/ttyUSB0";
  probe.vendor_id = 0x0403;
  probe.product_id = 0x6001;
  probe.serial = "A1B2";
  return probe;
}

struct CauseCase {
  const char* name;
  void (*edit)(DeviceProbe&, HostFacts&);
  DeviceCause cause;
  std::vector<std::string> reason_has;
  std::vector<std::string> reason_lacks;
};

class ClassifyTest : public ::testing::TestWithParam<CauseCase> {};

TEST_P(ClassifyTest, NamesTheCause) {
  const CauseCase& c = GetParam();
  DeviceProbe probe = Converter();
  HostFacts host;
  c.edit(probe, host);
  const DeviceFinding finding = ClassifyDevice(probe, host);
  EXPECT_EQ(finding.cause, c.cause);
  for (const std::string& part : c.reason_has) {
    EXPECT_NE(finding.reason.find(part), std::string::npos) << finding.reason << " lacks " << part;
  }
  for (const std::string& part : c.reason_lacks) {
    EXPECT_EQ(finding.reason.find(part), std::string::npos) << finding.reason << " has " << part;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ClassifyTest,
    ::testing::Values(CauseCase{"Usable",
                                [](DeviceProbe&, HostFacts&) {},
                                DeviceCause::kUsable,
                                {"usable"},
                                {"also open"}},
                      CauseCase{"UsableButSharedIsSaid",
                                [](DeviceProbe& p, HostFacts&) {
                                  p.holders = {{42, "cat"}};
                                },
                                DeviceCause::kUsable,
                                {"usable", "also open in cat (pid 42)"},
                                {}},
                      CauseCase{"PermissionWithoutRule",
                                [](DeviceProbe& p, HostFacts& h) {
                                  p.open_error = EACCES;
                                  h.device_group = "dialout";
                                  h.in_device_group = false;
                                },
                                DeviceCause::kPermission,
                                {"permission denied", "not in the group 'dialout'",
                                 "70-orvo-updater.rules is not installed"},
                                {}},
                      CauseCase{"PermissionWithRuleAsksForReplug",
                                [](DeviceProbe& p, HostFacts& h) {
                                  p.open_error = EPERM;
                                  h.udev_rule_installed = true;
                                  h.device_group = "dialout";
                                  h.in_device_group = true;
                                },
                                DeviceCause::kPermission,
                                {"permission denied", "replug"},
                                {"not installed", "not in the group"}},
                      CauseCase{"BusyNamesTheHolder",
                                [](DeviceProbe& p, HostFacts& h) {
                                  p.open_error = EBUSY;
                                  p.holders = {{311, "minicom"}};
                                  h.modem_manager_running = true;
                                },
                                DeviceCause::kBusy,
                                {"busy", "held by minicom (pid 311)"},
                                {"ModemManager"}},
                      CauseCase{"BusyWithNobodyVisibleSuspectsModemManager",
                                [](DeviceProbe& p, HostFacts& h) {
                                  p.open_error = EBUSY;
                                  h.modem_manager_running = true;
                                },
                                DeviceCause::kBusy,
                                {"busy", "ModemManager is running", "70-orvo-updater.rules"},
                                {}},
                      CauseCase{"BusyWithRuleDoesNotBlameModemManager",
                                [](DeviceProbe& p, HostFacts& h) {
                                  p.open_error = EBUSY;
                                  h.modem_manager_running = true;
                                  h.udev_rule_installed = true;
                                },
                                DeviceCause::kBusy,
                                {"busy"},
                                {"ModemManager"}},
                      CauseCase{"HeldByModemManager",
                                [](DeviceProbe& p, HostFacts&) {
                                  p.holders = {{90, "ModemManager"}};
                                },
                                DeviceCause::kModemManager,
                                {"ModemManager has it open", "70-orvo-updater.rules"},
                                {}},
                      CauseCase{"FlockHeldElsewhere",
                                [](DeviceProbe& p, HostFacts&) {
                                  p.lock_refused = true;
                                  p.holders = {{77, "screen"}};
                                },
                                DeviceCause::kLocked,
                                {"locked by another program", "held by screen (pid 77)"},
                                {}},
                      CauseCase{"UucpLockFile",
                                [](DeviceProbe& p, HostFacts&) { p.lock_file_pid = 1234; },
                                DeviceCause::kLocked,
                                {"lock file of pid 1234"},
                                {}},
                      CauseCase{"NoDriver",
                                [](DeviceProbe& p, HostFacts&) { p.driver_bound = false; },
                                DeviceCause::kNoDriver,
                                {"no serial driver", "ftdi_sio"},
                                {}},
                      CauseCase{"Gone",
                                [](DeviceProbe& p, HostFacts&) { p.open_error = ENODEV; },
                                DeviceCause::kGone,
                                {"went away"},
                                {}},
                      CauseCase{"Missing",
                                [](DeviceProbe& p, HostFacts&) { p.open_error = ENOENT; },
                                DeviceCause::kGone,
                                {"went away"},
                                {}},
                      CauseCase{"NotATerminal",
                                [](DeviceProbe& p, HostFacts&) { p.open_error = ENOTTY; },
                                DeviceCause::kNotSerial,
                                {"not a serial device"},
                                {}},
                      CauseCase{"OtherErrorIsSpelledOut",
                                [](DeviceProbe& p, HostFacts&) { p.open_error = EIO; },
                                DeviceCause::kOtherError,
                                {"cannot be opened"},
                                {}}),
    [](const ::testing::TestParamInfo<CauseCase>& test) { return std::string(test.param.name); });

TEST(ClassifyTest, ModemManagerHoldingComesBeforeThePermissionItCauses) {
  DeviceProbe probe = Converter();
  probe.open_error = EBUSY;
  probe.holders = {{90, "ModemManager"}};
  EXPECT_EQ(ClassifyDevice(probe, HostFacts{}).cause, DeviceCause::kModemManager);
}

TEST(CauseLinesTest, OneLinePerRefusedDeviceAndNoneForUsableOnes) {
  DeviceProbe refused = Converter();
  refused.open_error = EACCES;
  DeviceProbe usable;
  usable.kind = DeviceKind::kSerialPort;
  usable.path = "/dev/ttyS0";
  DeviceProbe hid;
  hid.kind = DeviceKind::kHidBootloader;
  hid.path = "/dev/hidraw3";
  hid.vendor_id = 0x04D8;
  hid.product_id = 0x003C;
  hid.open_error = EACCES;
  const std::vector<DeviceFinding> findings = {ClassifyDevice(refused, {}),
                                               ClassifyDevice(usable, {}), ClassifyDevice(hid, {})};
  const std::string lines = CauseLines(findings);
  EXPECT_EQ(lines.find("Cause: converter /dev/ttyUSB0 (0403:6001, serial A1B2): permission denied"),
            0u)
      << lines;
  EXPECT_NE(lines.find("\r\nCause: HID bootloader /dev/hidraw3 (04D8:003C): permission denied"),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("ttyS0"), std::string::npos);
  EXPECT_TRUE(lines.ends_with("\r\n"));

  const std::string listing = DeviceListing(findings);
  EXPECT_NE(listing.find("serial port     /dev/ttyS0: usable\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("converter       /dev/ttyUSB0"), std::string::npos) << listing;
  EXPECT_EQ(DeviceListing({}), "no converter, serial port or HID bootloader found\n");
}

}  // namespace
}  // namespace orvo

#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "sim/links/sim_hid.h"
#include "sim/units/hid_bootloader.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {

// What a package for the HID bootloader holds.
struct HidPackageSpec {
  std::uint32_t offset = 0x1000;
  std::uint32_t end_address = 0x13FF;
  // Data bytes from `offset`; empty means the whole range, a counting pattern.
  std::vector<std::uint8_t> data;
  std::vector<std::string> body;            // replaces the generated records when not empty
  std::string enable_payload = "PWD=1234";  // the enable command's payload (address 01)
};

// A session on the virtual clock with a simulated HID backend; the
// bootloader model is plugged on demand.
class HidUpdateTest : public ::testing::Test {
 protected:
  HidUpdateTest();

  // Writes zufa.eec (protocol 8750); returns the image the device's memory
  // must hold over the range.
  std::vector<std::uint8_t> WritePackage(const HidPackageSpec& pkg);
  void PlugBootloader(const sim::HidBootloaderConfig& config = {});
  // Initialises the session, presses "Start" and runs until the outcome is
  // final (or the time limit).
  Outcome RunUpdate(Duration limit = std::chrono::minutes(5));
  // The device's memory over [offset, end_address].
  std::vector<std::uint8_t> DeviceRange(const HidPackageSpec& pkg) const;
  std::vector<std::string> LogLines() const;
  // The log holds these lines in this order (other lines may come between).
  void ExpectLogInOrder(const std::vector<std::string>& lines) const;
  bool LogHas(const std::string& line) const;
  bool BoxShown(const std::string& caption, std::string_view text) const;

  TempDir dir;
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
  sim::SimHidBackend hid{clock};
  BasicPlatform platform{clock, stop, dir.path(), "orvo-test"};
  HeadlessView view;
  std::unique_ptr<sim::HidBootloaderModel> bootloader;
  std::unique_ptr<COrvoFirmwareUpdaterDlg> dialog;
};

}  // namespace orvo::test

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/links/sim_hid.h"
#include "sim/units/hid_bootloader.h"
#include "tests/support/package_fixture.h"
#include "tests/support/session_fixture.h"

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
class HidUpdateTest : public SessionFixture {
 protected:
  HidUpdateTest();
  // The session goes first: its HID connection leads to the backend.
  ~HidUpdateTest() override { dialog.reset(); }

  // Writes zufa.eec (protocol 8750); returns the image the device's memory
  // must hold over the range.
  std::vector<std::uint8_t> WritePackage(const HidPackageSpec& pkg);
  void PlugBootloader(const sim::HidBootloaderConfig& config = {});
  // Initialises the session, lets two steps pass and presses "Start".
  void Start() override;
  // The device's memory over [offset, end_address].
  std::vector<std::uint8_t> DeviceRange(const HidPackageSpec& pkg) const;

  sim::SimHidBackend hid{clock};
  std::unique_ptr<sim::HidBootloaderModel> bootloader;
};

}  // namespace orvo::test

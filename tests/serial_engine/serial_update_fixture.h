#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "sim/links/sim_d2xx.h"
#include "sim/units/unit_model.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {

// What a package for the simulated unit holds.
struct PackageSpec {
  std::string protocol = "1310";
  std::string device_id = "674";
  std::uint32_t offset = 0x800;
  std::uint32_t end_address = 0x17FF;
  std::string reboot_payload = "BOOT";  // "pp..." for the word-counting AN851 units
  bool reboot_as_template = true;       // false: the reboot text is used as it stands
  // Data bytes from `offset`; empty means the whole range, a counting pattern.
  std::vector<std::uint8_t> data;
  std::vector<std::string> body;  // replaces the generated records when not empty
};

// A session on the virtual clock with one simulated converter whose far end
// is a simulated unit.
class SerialUpdateTest : public ::testing::Test {
 protected:
  SerialUpdateTest();

  void MakeUnit(const sim::UnitConfig& config);
  // Writes zufa.eec; returns the image the unit's memory must hold over the range.
  std::vector<std::uint8_t> WritePackage(const PackageSpec& pkg);
  // Initialises the session, waits for the converter, presses "Start" and
  // runs until the outcome is final (or the time limit).
  Outcome RunUpdate(Duration limit = std::chrono::minutes(30));
  std::vector<std::string> LogLines() const;
  // The log holds these lines in this order (other lines may come between).
  void ExpectLogInOrder(const std::vector<std::string>& lines) const;
  bool LogHas(const std::string& line) const;

  TempDir dir;
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
  sim::SimD2xxDriver d2xx{clock};
  BasicPlatform platform{clock, stop, dir.path(), "orvo-test"};
  HeadlessView view;
  std::unique_ptr<COrvoFirmwareUpdaterDlg> dialog;
  std::unique_ptr<sim::UnitModel> unit;
};

// An application command line with its checksum: ":" + address + payload + checksum.
std::string AppLine(const std::string& address, const std::string& payload);
// The package's records for `data` at `offset`: 16-byte lines, extended
// addresses where the upper address changes, one end record.
std::vector<std::string> RecordLines(std::uint32_t offset, const std::vector<std::uint8_t>& data);

}  // namespace orvo::test

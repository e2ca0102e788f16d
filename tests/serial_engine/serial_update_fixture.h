#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/links/sim_d2xx.h"
#include "sim/units/unit_model.h"
#include "tests/support/package_fixture.h"
#include "tests/support/session_fixture.h"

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
class SerialUpdateTest : public SessionFixture {
 protected:
  static constexpr const char* kConverterSerial = "UNIT0001";

  SerialUpdateTest();
  ~SerialUpdateTest() override { dialog.reset(); }

  void MakeUnit(const sim::UnitConfig& config);
  // Writes zufa.eec; returns the image the unit's memory must hold over the range.
  std::vector<std::uint8_t> WritePackage(const PackageSpec& pkg);
  // Plugs the converter with the unit at its far end, initialises the
  // session, waits for the converter and presses "Start".
  void Start() override { StartOn(*unit); }
  // The same with `far_end` at the converter's far end.
  void StartOn(sim::DeviceModel& far_end);

  sim::SimD2xxDriver d2xx{clock};
  std::unique_ptr<sim::UnitModel> unit;
};

}  // namespace orvo::test

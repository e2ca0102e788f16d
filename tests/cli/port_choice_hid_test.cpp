// The command line's port choice in the USB HID flow: with no bootloader
// running, --port names the port of the unit whose application starts it.
#include <optional>

#include "cli/cli_view.h"
#include "cli/port_choice.h"
#include "sim/links/sim_port_lister.h"
#include "sim/links/sim_serial.h"
#include "sim/units/hid_unit.h"
#include "tests/cli/recording_console.h"
#include "tests/hid/hid_update_fixture.h"

namespace orvo::test {
namespace {

constexpr const char* kOtherPort = "/dev/ttyUSB3";
constexpr const char* kUnitPort = "/dev/ttyACM0";

struct CliCase {
  const char* name;
  std::optional<std::string> port;
  bool try_later;
  Outcome outcome;
  bool refused;  // the command line could not choose (exit status 2)
};

class CliHidPortTest : public HidUpdateTest, public ::testing::WithParamInterface<CliCase> {
 protected:
  CliHidPortTest() {
    platform.set_serial(&serial);
    platform.set_ports(&ports);
    serial.AddPort(kOtherPort, nullptr);
    ports.Set({kOtherPort, kUnitPort});
    unit = std::make_unique<sim::HidUnitModel>(sim::HidUnitConfig{}, hid);
    serial.AddPort(kUnitPort, unit.get());
  }
  ~CliHidPortTest() override { dialog.reset(); }

  sim::SimSerialBackend serial{clock};
  sim::SimPortLister ports;
  std::unique_ptr<sim::HidUnitModel> unit;
};

TEST_P(CliHidPortTest, PortOptionAnswersTheDialog) {
  const CliCase& c = GetParam();
  const auto image = WritePackage({0x1000, 0x13FF, {}, {}});
  RecordingConsole console;
  CliView cli(console, false, false, "orvo-update");
  PortChooser chooser(c.port, c.try_later, false, nullptr, console);
  cli.set_port_chooser(&chooser);
  dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(cli, platform, loop);
  AnswerComportDialog(chooser, loop, *dialog);

  EXPECT_EQ(RunUpdate(), c.outcome) << dialog->log();
  EXPECT_EQ(chooser.refused(), c.refused);
  const std::string& printed = console.out;
  const std::string& errors = console.err;
  if (c.outcome == Outcome::kSucceeded) {
    EXPECT_EQ(dialog->m_com.m_strComPortName, kUnitPort);
    EXPECT_EQ(unit->bootloader().FlashRange(0x1000, 0x1400), image);
    EXPECT_NE(printed.find("connected with unit app."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Update Complete!"), std::string::npos) << printed;
  } else {
    EXPECT_EQ(unit->application().CommandCount(sim::UnitCommand::kConnect), 0);
    EXPECT_NE(printed.find("Update Abort!"), std::string::npos) << printed;
  }
  if (c.refused) {
    // The ports are listed so that the user can name one.
    EXPECT_NE(errors.find(kUnitPort), std::string::npos) << errors;
    EXPECT_NE(errors.find(kOtherPort), std::string::npos) << errors;
  }
  EXPECT_FALSE(serial.IsOpen(kOtherPort));
  dialog.reset();
}

INSTANTIATE_TEST_SUITE_P(
    HidFlow, CliHidPortTest,
    ::testing::Values(CliCase{"ByName", kUnitPort, false, Outcome::kSucceeded, false},
                      CliCase{"ByIndex", "1", false, Outcome::kSucceeded, false},
                      CliCase{"NoSuchPort", "/dev/ttyS9", false, Outcome::kAborted, true},
                      CliCase{"NoPortNoTerminal", std::nullopt, false, Outcome::kAborted, true},
                      CliCase{"TryLater", std::nullopt, true, Outcome::kAborted, false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orvo::test

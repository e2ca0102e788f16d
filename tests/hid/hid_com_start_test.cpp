// States 2 to 4 of the HID sequence: the unit's application, reached over
// its COM port, is enabled and told to start the bootloader, which must then
// appear as a HID device.
#include "hid/hid_messages.h"
#include "sim/links/sim_serial.h"
#include "sim/units/unit_model.h"
#include "tests/hid/hid_update_fixture.h"

namespace orvo::test {
namespace {

class HidComStartTest : public HidUpdateTest {
 protected:
  HidComStartTest() {
    platform.set_serial(&serial);
    dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(view, platform, loop);
    sim::UnitConfig config;
    config.enable_payload = "PWD=";
    unit = std::make_unique<sim::UnitModel>(config);
    serial.AddPort("COM3", unit.get());
  }

  // What the port choice and the connection leave behind: the port open and
  // the sequence at state 2 with the package open.
  void ArmAtEnable(bool open_port = true) {
    WritePackage({0x1000, 0x13FF, {}, {}});
    dialog->OnInitDialog();
    if (open_port) {
      ASSERT_TRUE(dialog->m_serialPort.OpenPort("COM3"));
      ASSERT_TRUE(dialog->m_serialPort.ConfigurePort());
      ASSERT_TRUE(dialog->m_serialPort.SetPortTimeouts());
    }
    ASSERT_TRUE(dialog->OpenPackageFile());
    dialog->ReadHeader();
    dialog->EnableStart(false);
    dialog->m_nState = 2;
    dialog->m_bHidPath = true;
    dialog->m_bSerialPath = false;
    dialog->m_bStepping = true;
    dialog->SetOutcome(Outcome::kRunning);
  }

  sim::SimSerialBackend serial{clock};
  std::unique_ptr<sim::UnitModel> unit;
};

TEST_F(HidComStartTest, TheBootloaderAppearsAfterTheReboot) {
  ArmAtEnable();
  bootloader = std::make_unique<sim::HidBootloaderModel>();
  hid.PlugAt(clock.Now() + std::chrono::milliseconds(600), sim::SimHidInfo{}, bootloader.get());
  loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, std::chrono::minutes(2));
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << dialog->log();
  ExpectLogInOrder({"Enablement!", "Rebooting System!", "Detecting bootloader......",
                    "HID-USB device(bootloader) detected", "Device family Code is OK.",
                    "Update Complete!"});
  EXPECT_TRUE(unit->enabled());
  EXPECT_EQ(unit->ModeAt(clock.Now()), sim::UnitModel::Mode::kBootloader);
}

TEST_F(HidComStartTest, ABootloaderThatNeverAppearsEndsInState12) {
  ArmAtEnable();
  loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, std::chrono::minutes(2));
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  EXPECT_EQ(dialog->m_nState, 12);
  EXPECT_FALSE(dialog->m_bStepping);
  EXPECT_TRUE(BoxShown("User Action", msg::kHidCyclePowerBox));
  EXPECT_FALSE(BoxShown("User Action", msg::kHidUpdateAbortBox));
  ExpectLogInOrder({"Rebooting System!", "Detecting bootloader......",
                    "Please close this program, cycle the device power then start again!"});
  EXPECT_EQ(dialog->m_pPackageFile, nullptr);
}

TEST_F(HidComStartTest, AClosedPortCannotEnable) {
  ArmAtEnable(false);
  loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, std::chrono::minutes(2));
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  ExpectLogInOrder({"Sending command error, Cannot enable!"});
  EXPECT_TRUE(BoxShown("User Action", msg::kHidUpdateAbortBox));
}

}  // namespace
}  // namespace orvo::test

#include <string>

#include "tests/links/sim_session_fixture.h"

namespace orvo::test {
namespace {

using FtdiMonitorTest = SimSessionTest;

TEST_F(FtdiMonitorTest, WithoutAConverterDriverThereIsNothingToWatch) {
  platform.set_d2xx(nullptr);
  Init();
  EXPECT_FALSE(MonitorFtdiDevices(*dialog));
  EXPECT_EQ(dialog->m_links.m_nDeviceCount, 0);
}

TEST_F(FtdiMonitorTest, NewConverterIsListedOpenedAndConfiguredAfterAPausePerIndex) {
  ScriptedModel unit;
  PlugConverter("A1", &unit);
  Init();
  Duration before = clock.Now();
  EXPECT_TRUE(MonitorFtdiDevices(*dialog));
  EXPECT_EQ(clock.Now() - before, 2 * 250ms);  // indexes 0 and 1
  EXPECT_EQ(dialog->m_links.m_nDeviceCount, 1);
  EXPECT_EQ(dialog->m_links.m_nDeviceScans, 1);
  ASSERT_TRUE(SlotReady(0));
  EXPECT_EQ(std::string(dialog->m_links.m_apDevices[0]->m_szSerial.data()), "A1");
  EXPECT_NE(dialog->m_links.m_apDevices[0]->m_hDevice, 0u);
  EXPECT_EQ(unit.baud, 19200u);
  EXPECT_EQ(dialog->m_links.m_apDevices[1], nullptr);
}

TEST_F(FtdiMonitorTest, UnchangedCountResetsTheScansAndReportsNoChange) {
  PlugConverter("A1");
  Init();
  ASSERT_TRUE(MonitorFtdiDevices(*dialog));
  ASSERT_EQ(dialog->m_links.m_nDeviceScans, 1);
  Duration before = clock.Now();
  EXPECT_FALSE(MonitorFtdiDevices(*dialog));
  EXPECT_EQ(dialog->m_links.m_nDeviceScans, 0);
  EXPECT_EQ(clock.Now(), before);
}

TEST_F(FtdiMonitorTest, CountThatCannotBeListedYetIsTakenAfterElevenPasses) {
  PlugConverter("A1");
  d2xx.SetListable("A1", false);
  Init();
  for (int pass = 1; pass <= 10; ++pass) {
    EXPECT_TRUE(MonitorFtdiDevices(*dialog)) << pass;
    EXPECT_EQ(dialog->m_links.m_nDeviceCount, 0) << pass;
    EXPECT_EQ(dialog->m_links.m_nDeviceScans, pass);
  }
  EXPECT_TRUE(MonitorFtdiDevices(*dialog));
  EXPECT_EQ(dialog->m_links.m_nDeviceCount, 1);
  EXPECT_FALSE(MonitorFtdiDevices(*dialog));           // settled
  EXPECT_EQ(dialog->m_links.m_apDevices[0], nullptr);  // never listed, never recorded
}

TEST_F(FtdiMonitorTest, CountOf254OrMoreIsIgnored) {
  struct Case {
    int converters;
    bool taken;
  };
  for (Case c : {Case{254, false}, Case{255, false}, Case{253, true}}) {
    SCOPED_TRACE(c.converters);
    VirtualClock local_clock;
    sim::SimD2xxDriver local_d2xx(local_clock);
    for (int i = 0; i < c.converters; ++i) {
      local_d2xx.Plug({.serial = "S" + std::to_string(i)}, nullptr);
    }
    EngineLoop local_loop(local_clock, stop);
    BasicPlatform local_platform(local_clock, stop, dir.path(), "orvo-test");
    local_platform.set_d2xx(&local_d2xx);
    COrvoFirmwareUpdaterDlg local(view, local_platform, local_loop);
    local.OnInitDialog();
    EXPECT_EQ(MonitorFtdiDevices(local), c.taken);
    EXPECT_EQ(local.m_links.m_nDeviceCount, c.taken ? c.converters : 0);
    EXPECT_EQ(local.m_links.m_apDevices[0] != nullptr, c.taken);
  }
}

TEST_F(FtdiMonitorTest, SecondConverterGetsANewSlotAndTheFirstStaysTheReadyOne) {
  PlugConverter("A1");
  Init();
  Tick();
  ASSERT_EQ(dialog->m_links.m_nSeenDeviceCount, 1);
  ASSERT_EQ(dialog->m_links.m_nReadyDevice, 0);
  PlugConverter("B2");
  dialog->m_nState = 7;
  Tick();
  EXPECT_EQ(dialog->m_links.m_nSeenDeviceCount, 2);
  // The first converter is listed again: its second record cannot open it.
  ASSERT_NE(dialog->m_links.m_apDevices[1], nullptr);
  EXPECT_EQ(std::string(dialog->m_links.m_apDevices[1]->m_szSerial.data()), "A1");
  EXPECT_FALSE(SlotReady(1));
  EXPECT_EQ(std::string(dialog->m_links.m_apDevices[2]->m_szSerial.data()), "B2");
  EXPECT_TRUE(SlotReady(2));
  EXPECT_TRUE(SlotReady(0));
  EXPECT_EQ(dialog->m_links.m_nReadyDevice, 0);
  EXPECT_EQ(dialog->m_nState, 0);  // a change of the list restarts the sequence
}

TEST_F(FtdiMonitorTest, RemovedConverterIsMarkedNotReadyAndTheNextReadyOneTakesOver) {
  PlugConverter("A1");
  Init();
  Tick();
  PlugConverter("B2");
  Tick();
  ASSERT_TRUE(SlotReady(2));
  d2xx.UnplugAt(clock.Now() + 1s, "A1");
  clock.AdvanceTo(clock.Now() + 2s);
  Tick();
  EXPECT_EQ(dialog->m_links.m_nSeenDeviceCount, 1);
  EXPECT_FALSE(SlotReady(0));
  EXPECT_TRUE(SlotReady(2));
  EXPECT_EQ(dialog->m_links.m_nReadyDevice, 2);
  // Attached again, it gets a fresh slot: records are never reused.
  PlugConverter("A1");
  Tick();
  EXPECT_FALSE(SlotReady(0));
  bool reopened = false;
  for (std::size_t slot = 3; slot < kDeviceSlots; ++slot) {
    if (SlotReady(slot) &&
        std::string(dialog->m_links.m_apDevices[slot]->m_szSerial.data()) == "A1") {
      reopened = true;
    }
  }
  EXPECT_TRUE(reopened);
}

TEST_F(FtdiMonitorTest, ConvertersAreAcceptedByTheirIds) {
  struct Case {
    std::uint16_t vendor_id;
    std::uint16_t product_id;
    bool accepted;
  };
  const Case cases[] = {
      {0x0403, 0x6001, true},  {0x1234, 0x6001, false}, {0x0403, 0x6015, false},
      {0x1234, 0xB89C, true},  {0x0000, 0xB898, true},  {0x0403, 0xB89F, true},
      {0x0403, 0xB897, false}, {0x0403, 0xB8A0, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vendor_id << ":" << c.product_id);
    std::string serial_number = "ID" + std::to_string(i);
    PlugConverter(serial_number, nullptr, c.vendor_id, c.product_id);
    auto slot = static_cast<std::uint16_t>(i++);
    dialog->m_links.m_apDevices[slot] = std::make_unique<CFTDIDevice>();
    std::copy(serial_number.begin(), serial_number.end(),
              dialog->m_links.m_apDevices[slot]->m_szSerial.begin());
    std::size_t open_before = d2xx.OpenCount();
    EXPECT_EQ(OpenFtdiDevice(*dialog, slot), c.accepted);
    EXPECT_EQ(SlotReady(slot), c.accepted);
    // A rejected converter is closed again.
    EXPECT_EQ(d2xx.OpenCount(), open_before + (c.accepted ? 1 : 0));
  }
}

TEST_F(FtdiMonitorTest, ConverterHeldByAnotherProgramStaysNotReady) {
  PlugConverter("A1");
  d2xx.SetOpenElsewhere("A1", true);
  Init();
  EXPECT_TRUE(MonitorFtdiDevices(*dialog));
  ASSERT_NE(dialog->m_links.m_apDevices[0], nullptr);
  EXPECT_FALSE(SlotReady(0));
  EXPECT_EQ(dialog->m_links.m_apDevices[0]->m_hDevice, 0u);
}

}  // namespace
}  // namespace orvo::test

// Finding the bootloader, its memory regions, the report layouts and the
// device-change handling of the session.
#include <gtest/gtest.h>

#include "hid/hid_device.h"
#include "hid/hid_messages.h"
#include "hid/hid_reply.h"
#include "hid/hid_reports.h"
#include "sim/links/sim_hid.h"
#include "tests/hid/hid_update_fixture.h"

namespace orvo::test {
namespace {

struct FindCase {
  const char* name;
  std::vector<sim::SimHidInfo> devices;
  bool found;
  std::string path;
};

sim::SimHidInfo Device(std::string path, std::uint16_t vid, std::uint16_t pid,
                       std::vector<std::string> ids = {}) {
  return {std::move(path), vid, pid, std::move(ids)};
}

std::vector<FindCase> FindCases() {
  return {
      {"NoDevice", {}, false, ""},
      {"UsbIds", {Device("a", 0x046D, 0xC52B), Device("b", 0x04D8, 0x003C)}, true, "b"},
      {"OtherProduct", {Device("a", 0x04D8, 0x003D)}, false, ""},
      {"LowerCaseHardwareId",
       {Device("a", 0, 0, {"hid\\vid_04d8&pid_003c&rev_0002", "hid\\other"})},
       true,
       "a"},
      {"KeyOnlyInSecondHardwareId",
       {Device("a", 0x04D8, 0x003C, {"HID\\VID_1234&PID_0001", "HID\\VID_04D8&PID_003C"})},
       false,
       ""},
      {"TwoBootloadersFirstWins",
       {Device("first", 0x04D8, 0x003C), Device("second", 0x04D8, 0x003C)},
       true,
       "first"},
  };
}

class FindBootloaderTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindBootloaderTest, FirstMatchInEnumerationOrder) {
  VirtualClock clock;
  sim::SimHidBackend backend(clock);
  for (const auto& info : GetParam().devices) backend.Plug(info, nullptr);
  CHidDevice device;
  ASSERT_TRUE(device.LoadSetupApi(&backend));
  EXPECT_EQ(device.FindBootloader(), GetParam().found);
  EXPECT_EQ(device.m_nPresent, GetParam().found ? 1 : 0);
  EXPECT_EQ(device.m_bFound, GetParam().found);
  if (GetParam().found) {
    EXPECT_EQ(device.m_strDevicePath, GetParam().path);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, FindBootloaderTest, ::testing::ValuesIn(FindCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(HidDeviceTest, MatchKeyIsUpperCase) {
  EXPECT_EQ(CHidDevice::MatchKey(), "VID_04D8&PID_003C");
}

TEST(HidDeviceTest, AFailedSearchKeepsFoundButClearsPresent) {
  VirtualClock clock;
  sim::SimHidBackend backend(clock);
  backend.Plug(sim::SimHidInfo{}, nullptr);
  CHidDevice device;
  EXPECT_FALSE(device.FindBootloader());  // no backend loaded: nothing is searched
  device.LoadSetupApi(&backend);
  ASSERT_TRUE(device.FindBootloader());
  backend.SetEnumerateFails(true);
  EXPECT_FALSE(device.FindBootloader());
  EXPECT_EQ(device.m_nPresent, 0);
  EXPECT_TRUE(device.m_bFound);
}

TEST(HidDeviceTest, OpenHandlesFailsWhenTheDeviceCannotBeOpened) {
  VirtualClock clock;
  sim::SimHidBackend backend(clock);
  backend.Plug(sim::SimHidInfo{}, nullptr);
  CHidDevice device;
  device.LoadSetupApi(&backend);
  ASSERT_TRUE(device.FindBootloader());
  backend.SetOpenFails(true);
  EXPECT_FALSE(device.OpenHandles());
  backend.SetOpenFails(false);
  EXPECT_TRUE(device.OpenHandles());
  EXPECT_EQ(backend.OpenCount(), 1u);
  device.CloseHandles();
  EXPECT_EQ(backend.OpenCount(), 0u);
}

TEST(HidDeviceTest, ReadGivesUpAtItsLimitWhenNothingAnswers) {
  VirtualClock clock;
  sim::SimHidBackend backend(clock);
  backend.Plug(sim::SimHidInfo{}, nullptr);
  CHidDevice device;
  device.LoadSetupApi(&backend);
  ASSERT_TRUE(device.FindBootloader() && device.OpenHandles());
  ASSERT_TRUE(device.WriteReport(HidCommandReport(kHidQuery)));
  HidReport reply{};
  EXPECT_FALSE(device.ReadReport(reply));
  EXPECT_EQ(clock.Now(), kHidReadLimit);
}

// A unit that answers every report with a stream of reports that answer
// nothing, more than a read ever takes.
class StreamingHidModel final : public sim::HidReportModel {
 public:
  void Receive(const HidReport& /*report*/, Duration /*now*/,
               std::vector<sim::HidReply>& out) override {
    for (int i = 1; i <= 10'000; ++i) {
      HidReport noise{};
      noise.fill(static_cast<std::uint8_t>('a' + i % 26));
      out.push_back({std::chrono::milliseconds(i), noise});
    }
  }
};

TEST(HidDeviceTest, AStreamOfReportsThatAnswerNothingEndsTheRead) {
  VirtualClock clock;
  sim::SimHidBackend backend(clock);
  StreamingHidModel unit;
  backend.Plug(sim::SimHidInfo{}, &unit);
  CHidDevice device;
  device.LoadSetupApi(&backend);
  ASSERT_TRUE(device.FindBootloader() && device.OpenHandles());
  const std::vector<std::uint8_t> data(20, 0x33);
  for (const HidReport& request :
       {HidCommandReport(kHidQuery), HidDataReport(kHidGetData, 0x1040, data)}) {
    ASSERT_TRUE(device.WriteReport(request));
    const Duration before = clock.Now();
    HidReport reply{};
    EXPECT_FALSE(ReadHidReplyTo(device, request, reply));
    // A few reports are passed over, then the read gives up without waiting.
    EXPECT_LT(clock.Now() - before, std::chrono::milliseconds(10));
  }
}

HidReport RegionReply(const std::vector<std::array<std::uint8_t, 9>>& entries) {
  HidReport reply{};
  std::size_t at = 4;
  for (const auto& entry : entries) {
    for (std::uint8_t byte : entry) {
      if (at < reply.size()) reply[at++] = byte;
    }
  }
  return reply;
}

TEST(HidDeviceTest, StoreMemoryRegionsReadsLittleEndianEntriesUpToTheEnd) {
  CHidDevice device;
  device.StoreMemoryRegions(RegionReply({{1, 0x00, 0x10, 0, 0, 0x00, 0x70, 0, 0},
                                         {3, 0x00, 0x00, 0x30, 0, 14, 0, 0, 0},
                                         {255, 1, 1, 1, 1, 1, 1, 1, 1},
                                         {2, 9, 9, 9, 9, 9, 9, 9, 9}}));
  EXPECT_EQ(device.m_regions[0].type, 1);
  EXPECT_EQ(device.m_regions[0].address, 0x1000u);
  EXPECT_EQ(device.m_regions[0].size, 0x7000u);
  EXPECT_EQ(device.m_regions[1].address, 0x300000u);
  EXPECT_EQ(device.m_regions[1].size, 14u);
  for (std::size_t i = 2; i < kMemoryRegions; ++i) {
    EXPECT_EQ(device.m_regions[i].type, 255);
    EXPECT_EQ(device.m_regions[i].address, 0u);
  }
}

TEST(HidDeviceTest, StoreMemoryRegionsResetsAndStopsAfterSix) {
  CHidDevice device;
  device.StoreMemoryRegions(RegionReply({{1, 1, 0, 0, 0, 1, 0, 0, 0}}));
  device.StoreMemoryRegions(RegionReply({{255, 1, 0, 0, 0, 1, 0, 0, 0}}));
  for (const auto& region : device.m_regions) {
    EXPECT_EQ(region.type, 255);
    EXPECT_EQ(region.address, 0u);
    EXPECT_EQ(region.size, 0u);
  }
  std::vector<std::array<std::uint8_t, 9>> seven;
  for (std::uint8_t i = 0; i < 7; ++i) seven.push_back({1, i, 0, 0, 0, 1, 0, 0, 0});
  device.StoreMemoryRegions(RegionReply(seven));
  for (std::size_t i = 0; i < kMemoryRegions; ++i) EXPECT_EQ(device.m_regions[i].address, i);
}

struct EraseCase {
  std::uint32_t end_address;
  std::uint8_t count;
};

TEST(HidReportsTest, EraseCountsKiBBlocksInOneByte) {
  // An end address inside a block counts that block too.
  for (const auto& c : {EraseCase{0x7FFF, 0x20}, EraseCase{0x3FFFF, 0x00}, EraseCase{0x13FF, 5},
                        EraseCase{0x7FFFF, 0x00}, EraseCase{0x40BFF, 0x03}, EraseCase{0x101F, 5},
                        EraseCase{0x1000, 5}, EraseCase{0x3FF, 1}, EraseCase{0xFFFFFFFF, 0x00}}) {
    const HidReport report = HidEraseReport(c.end_address);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], kHidErase);
    EXPECT_EQ(report[2], c.count) << std::hex << c.end_address;
  }
}

TEST(HidReportsTest, DataIsRightAligned) {
  const std::vector<std::uint8_t> data = {0xAA, 0xBB, 0xCC};
  const HidReport report = HidDataReport(kHidProgram, 0x12345678, data);
  EXPECT_EQ(report[1], kHidProgram);
  EXPECT_EQ(report[2], 0x78);
  EXPECT_EQ(report[5], 0x12);
  EXPECT_EQ(report[6], 3);
  EXPECT_EQ(report[62], 0xAA);
  EXPECT_EQ(report[64], 0xCC);
  EXPECT_EQ(report[61], 0);
  EXPECT_EQ(HidReportAddress(report), 0x12345678u);
  const std::vector<std::uint8_t> full(kHidChunk, 0x11);
  EXPECT_EQ(HidDataReport(kHidGetData, 0, full)[7], 0x11);
}

TEST(HidReportsTest, RepliesMatchByCommandAndForGetDataByAddressAndCount) {
  const std::vector<std::uint8_t> data(20, 0x33);
  const HidReport get = HidDataReport(kHidGetData, 0x1040, data);
  HidReport reply = get;  // the bootloader repeats command, address and count
  EXPECT_TRUE(HidReplyAnswers(get, reply));
  reply[kHidCommandByte] = kHidQuery;
  EXPECT_FALSE(HidReplyAnswers(get, reply));
  EXPECT_FALSE(HidReplyAnswers(get, HidDataReport(kHidGetData, 0x1040 - 58, data)));
  EXPECT_FALSE(HidReplyAnswers(get, HidDataReport(kHidGetData, 0x1040, std::span(data).first(19))));
  const HidReport query = HidCommandReport(kHidQuery);
  HidReport query_reply = HidCommandReport(kHidQuery);
  query_reply[kHidFamilyByte] = kHidFamilyCode;
  EXPECT_TRUE(HidReplyAnswers(query, query_reply));
  EXPECT_FALSE(HidReplyAnswers(query, get));
}

// Device changes reach the session as posted events.
class HidDeviceChangeTest : public HidUpdateTest {};

TEST_F(HidDeviceChangeTest, ArrivalAndRemovalRunANewSearch) {
  dialog->OnInitDialog();
  EXPECT_FALSE(BoxShown("orvo-test", "Load dll failed!"));
  EXPECT_TRUE(dialog->m_hid.m_hidDevice.m_bNotifyRegistered);
  EXPECT_EQ(dialog->m_hid.m_hidDevice.m_nPresent, 0);

  PlugBootloader();
  loop.RunUntil([] { return false; }, kStepPeriod);
  EXPECT_EQ(dialog->m_hid.m_hidDevice.m_nPresent, 1);
  EXPECT_TRUE(LogHas("HID-USB device(bootloader) detected"));

  // Another HID device comes and goes: the search finds the bootloader again.
  hid.Plug(sim::SimHidInfo{"keyboard", 0x046D, 0xC31C, {}}, nullptr);
  hid.Unplug("keyboard");
  loop.RunUntil([] { return false; }, kStepPeriod);
  EXPECT_EQ(dialog->m_hid.m_hidDevice.m_nPresent, 1);
  EXPECT_FALSE(LogHas(" one HID-USB device removed."));

  hid.Unplug(sim::SimHidInfo{}.path);
  hid.ReportChange(HidChange::kRemoval);  // a second removal logs nothing more
  loop.RunUntil([] { return false; }, kStepPeriod);
  EXPECT_EQ(dialog->m_hid.m_hidDevice.m_nPresent, 0);
  EXPECT_TRUE(dialog->m_hid.m_hidDevice.m_bFound);
  const auto lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " one HID-USB device removed."), 1);
}

TEST_F(HidDeviceChangeTest, ABootloaderPluggedBeforeStartIsFoundAtInitialisation) {
  PlugBootloader();
  dialog->OnInitDialog();
  EXPECT_EQ(dialog->m_hid.m_hidDevice.m_nPresent, 1);
}

TEST(HidPlatformTest, NoHidBackendShowsLoadDllFailed) {
  TempDir dir;
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
  BasicPlatform platform{clock, stop, dir.path(), "orvo-test"};
  HeadlessView view;
  COrvoFirmwareUpdaterDlg dialog(view, platform, loop);
  dialog.OnInitDialog();
  ASSERT_EQ(view.boxes.size(), 2u);  // the socket layer is missing here too
  EXPECT_EQ(view.boxes[1].text, "Load dll failed!");
  EXPECT_EQ(view.boxes[1].caption, "orvo-test");
  EXPECT_FALSE(dialog.m_hid.m_hidDevice.FindBootloader());
}

}  // namespace
}  // namespace orvo::test

// Whole HID updates through the session on the virtual clock, against the
// simulated HID bootloader.
#include <functional>

#include "hid/hid_messages.h"
#include "hid/hid_reports.h"
#include "tests/hid/hid_update_fixture.h"
#include "tests/package/record_text.h"

namespace orvo::test {
namespace {

const std::vector<std::string> kSuccessLog = {
    "Device family Code is OK.",   "Erasing device......",  "Erase Finished!",
    "Programming, Please Wait...", "Programming Complete!", "Verifying, Please Wait...",
    "Verification Complete!",      "Update Complete!",
};

struct SuccessCase {
  const char* name;
  HidPackageSpec pkg;
  std::vector<std::uint8_t> image;  // empty: the package's data over the range
  std::vector<int> program_sizes;   // empty: not checked
};

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::uint8_t> Erased(std::size_t n) {
  return std::vector<std::uint8_t>(n, 0xFF);
}

// The program reports of a range of `size` bytes: 58 bytes each, the last
// one shorter.
std::vector<int> Chunks(int size) {
  std::vector<int> sizes(static_cast<std::size_t>(size / 58), 58);
  if (size % 58 != 0) sizes.push_back(size % 58);
  return sizes;
}

// Ranges are whole 1 KiB erase blocks (the pre-flight refuses others); the
// whole range is programmed, bytes the package does not give as 0xFF.
std::vector<SuccessCase> SuccessCases() {
  std::vector<SuccessCase> cases;
  cases.push_back({"OneKiB", {0x1000, 0x13FF, {}, {}}, {}, Chunks(1024)});
  cases.push_back({"TwoKiB", {0x1000, 0x17FF, {}, {}}, {}, Chunks(2048)});
  // Two 16-byte records, the second ending exactly at the end address.
  cases.push_back(
      {"RecordEndsAtEndAddress",
       {0x1000,
        0x13FF,
        {},
        {Record(0, 0x13E0, Bytes(16, 0x10)), Record(0, 0x13F0, Bytes(16, 0x20)), Record(1, 0, {})}},
       Concat({Erased(0x3E0), Bytes(16, 0x10), Bytes(16, 0x20)}),
       Chunks(1024)});
  // Data shorter than one report at the start of the range.
  cases.push_back({"TwentyBytesOfData", {0x1000, 0x13FF, Bytes(20, 0x33), {}}, {}, Chunks(1024)});
  // Bytes the package does not give are erased (0xFF), not left as they were.
  cases.push_back(
      {"GapInPackage",
       {0x1000,
        0x13FF,
        {},
        {Record(0, 0x1000, Bytes(16, 1)), Record(0, 0x1030, Bytes(16, 0x80)), Record(1, 0, {})}},
       Concat({Bytes(16, 1), Erased(32), Bytes(16, 0x80), Erased(1024 - 64)}),
       Chunks(1024)});
  return cases;
}

// Records that reach outside the range are refused at "Start", though the
// image reader would clip them: what is written is exactly what was checked.
struct OutsideCase {
  const char* name;
  HidPackageSpec pkg;
  std::string refusal;
};

class HidOutsideRangeTest : public HidUpdateTest,
                            public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(HidOutsideRangeTest, IsRefusedBeforeTheBootloaderIsTouched) {
  const OutsideCase& c = GetParam();
  WritePackage(c.pkg);
  PlugBootloader();
  EXPECT_EQ(RunUpdate(), Outcome::kRefused) << dialog->log();
  EXPECT_EQ(dialog->log(), "Package error at line 11: " + c.refusal +
                               ". Nothing was sent to the unit. Update Aborted!\r\n");
  EXPECT_TRUE(bootloader->received().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, HidOutsideRangeTest,
    ::testing::Values(
        OutsideCase{"RecordStraddlesStart",
                    {0x1000,
                     0x13FF,
                     {},
                     {Record(0, 0x0FF8, Bytes(16, 0x10)), Record(0, 0x1008, Bytes(8, 0x40)),
                      Record(1, 0, {})}},
                    "data at 0x000FF8 to 0x001007 lies outside the range 0x1000 to 0x13FF"},
        OutsideCase{"RecordPastTheEnd",
                    {0x1000, 0x13FF, {}, {Record(0, 0x13F8, Bytes(16, 0x30)), Record(1, 0, {})}},
                    "data at 0x0013F8 to 0x001407 lies outside the range 0x1000 to 0x13FF"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class HidSuccessTest : public HidUpdateTest, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(HidSuccessTest, DeviceHoldsThePackageOverTheRange) {
  const SuccessCase& c = GetParam();
  std::vector<std::uint8_t> image = WritePackage(c.pkg);
  if (!c.image.empty()) image = c.image;
  PlugBootloader();

  EXPECT_EQ(RunUpdate(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(DeviceRange(c.pkg), image);
  ExpectLogInOrder(kSuccessLog);
  EXPECT_TRUE(BoxShown("User Action", msg::kHidUpdateCompleteBox));
  EXPECT_EQ(bootloader->resets(), 1);
  EXPECT_EQ(bootloader->dropped_program_reports(), 0);
  if (!c.program_sizes.empty()) {
    EXPECT_EQ(bootloader->ProgramSizes(), c.program_sizes);
  }
  EXPECT_EQ(view.progress, 100);
  EXPECT_FALSE(view.start_enabled);
  EXPECT_FALSE(dialog->m_bStepping);
  EXPECT_EQ(dialog->m_pPackageFile, nullptr);
  EXPECT_EQ(hid.OpenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ranges, HidSuccessTest, ::testing::ValuesIn(SuccessCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(HidUpdateTest, AShortLastChunkEndsAtByte64) {
  const auto image = WritePackage({0x1000, 0x13FF, {}, {}});
  PlugBootloader();
  ASSERT_EQ(RunUpdate(), Outcome::kSucceeded);
  std::vector<HidReport> programs;
  for (const auto& report : bootloader->received()) {
    if (report[kHidCommandByte] == kHidProgram) programs.push_back(report);
  }
  ASSERT_EQ(programs.size(), 18u);
  // 17 reports of 58 bytes, then 38 bytes at the end of the last report.
  EXPECT_EQ(HidReportAddress(programs[17]), 0x1000u + 17 * 58);
  EXPECT_EQ(programs[17][64], image[1023]);
  EXPECT_EQ(programs[17][64 - 37], image[17 * 58]);
  EXPECT_EQ(programs[17][64 - 38], 0);
  // Program complete follows the last chunk; the erase counts 1 KiB blocks
  // from address 0 up to the one holding the end address (0x1000-0x13FF).
  const auto& received = bootloader->received();
  auto complete = std::find_if(received.begin(), received.end(), [](const auto& r) {
    return r[kHidCommandByte] == kHidProgramComplete;
  });
  ASSERT_NE(complete, received.end());
  EXPECT_EQ((*(complete - 1))[kHidCommandByte], kHidProgram);
  EXPECT_EQ(received[1][kHidCommandByte], kHidErase);
  EXPECT_EQ(received[1][kHidEraseCountByte], 5);
}

// A query answered twice leaves a report that answers no later request:
// the verification passes over it instead of comparing it with the image.
TEST_F(HidUpdateTest, AReplyToAnEarlierRequestIsPassedOver) {
  const HidPackageSpec pkg{0x1000, 0x13FF, {}, {}};
  const auto image = WritePackage(pkg);
  sim::HidBootloaderConfig config;
  config.repeated_query_reply = 0;
  PlugBootloader(config);
  EXPECT_EQ(RunUpdate(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(DeviceRange(pkg), image);
  ExpectLogInOrder(kSuccessLog);
}

TEST_F(HidUpdateTest, ProgressMovesAsTheBytesGo) {
  WritePackage({0x1000, 0x13FF, {}, {}});  // 1024 bytes
  PlugBootloader();
  ASSERT_EQ(RunUpdate(), Outcome::kSucceeded);
  std::vector<int> expected = {5, 25, 25};
  int last = 25;
  for (int done = 58;; done += 58) {
    const int bytes = std::min(done, 1024);
    const int position = 25 + bytes / 20;
    if (position != last) expected.push_back(position > 72 ? 75 : position);
    last = position;
    if (bytes == 1024) break;
  }
  expected.push_back(75);  // verification starts
  last = 75;
  for (int done = 58;; done += 58) {
    const int bytes = std::min(done, 1024);
    const int position = 75 + bytes / 40;
    if (position != last) expected.push_back(position > 97 && position != 100 ? 97 : position);
    last = position;
    if (bytes == 1024) break;
  }
  expected.push_back(100);
  EXPECT_EQ(view.progress_history, expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), 73), 0);
}

struct FailureCase {
  const char* name;
  std::function<void(sim::HidBootloaderConfig&)> fault;
  HidPackageSpec pkg;
  std::vector<std::string> log;  // in this order
};

std::vector<FailureCase> FailureCases() {
  const HidPackageSpec one_kib{0x1000, 0x13FF, {}, {}};
  return {
      {"WrongFamily",
       [](auto& c) { c.family = 2; },
       one_kib,
       {"Device family Code is not correct."}},
      {"RangeStartsBelowRegion",
       [](auto& c) { c.regions[0].address = 0x1001; },
       one_kib,
       {"Device family Code is OK but data range error."}},
      {"RangeEndsBeyondRegion",
       [](auto& c) { c.regions[0].size = 0x3FE; },
       one_kib,
       {"Device family Code is OK but data range error."}},
      {"QueryNeverAnswered",
       [](auto& c) { c.silent_query = true; },
       one_kib,
       {"communication(read) error."}},
      {"EraseTimeout",
       [](auto& c) { c.erase_time = std::chrono::seconds(10); },
       {0x1000, 0x17FF, {}, {}},
       {"Erasing device......", "Erasing timeout."}},
      {"UnplugMidProgramming",
       [](auto& c) { c.unplug_after_program_reports = 5; },
       one_kib,
       {"Programming, Please Wait...", " one HID-USB device removed.", "Device is removed."}},
      {"VerifyDifference",
       [](auto& c) { c.corrupt_get_data_reply = 3; },
       one_kib,
       {"Programming Complete!", " Reading data Error during Verification!",
        "Verification Error!"}},
      // The last chunk (the 18th) is short: its data is compared where the
      // device puts it.
      {"VerifyDifferenceInShortLastChunk",
       [](auto& c) { c.corrupt_get_data_reply = 17; },
       one_kib,
       {" Reading data Error during Verification!", "Verification Error!"}},
      {"GetDataNeverAnswered",
       [](auto& c) { c.silent_get_data = true; },
       one_kib,
       {" Reading data Error during Verification!", "Verification Error!"}},
  };
}

class HidFailureTest : public HidUpdateTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HidFailureTest, EndsWithTheAbortBox) {
  const FailureCase& c = GetParam();
  WritePackage(c.pkg);
  sim::HidBootloaderConfig config;
  c.fault(config);
  PlugBootloader(config);

  EXPECT_EQ(RunUpdate(), Outcome::kFailed);
  ExpectLogInOrder(c.log);
  EXPECT_FALSE(LogHas("Update Complete!"));
  EXPECT_TRUE(BoxShown("User Action", msg::kHidUpdateAbortBox));
  EXPECT_EQ(dialog->m_nState, 10);
  EXPECT_FALSE(dialog->m_bStepping);
  EXPECT_FALSE(view.start_enabled);
  EXPECT_EQ(dialog->m_pPackageFile, nullptr);
  EXPECT_EQ(hid.OpenCount(), 0u);
  EXPECT_EQ(bootloader->resets(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, HidFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(HidUpdateTest, TheOriginalBoundaryWouldHaveLeftTheLastRecordOut) {
  // The same package read with "address + length <= end" leaves the record
  // that ends at the end address out and still verifies: the device would
  // hold 0xFF there. The update must write the package's bytes.
  const HidPackageSpec pkg{
      0x1000,
      0x13FF,
      {},
      {Record(0, 0x13E0, Bytes(16, 0x10)), Record(0, 0x13F0, Bytes(16, 0x20)), Record(1, 0, {})}};
  WritePackage(pkg);
  PlugBootloader();
  ASSERT_EQ(RunUpdate(), Outcome::kSucceeded);
  const auto device = DeviceRange(pkg);
  EXPECT_EQ(std::vector<std::uint8_t>(device.end() - 16, device.end()), Bytes(16, 0x20));
}

TEST_F(HidUpdateTest, EraseIsConfirmedByTheThirdTicksQuery) {
  WritePackage({0x1000, 0x13FF, {}, {}});
  PlugBootloader();
  dialog->OnInitDialog();
  loop.RunUntil([] { return false; }, 2 * kStepPeriod);
  dialog->OnBnClickedStart();
  loop.RunUntil([&] { return dialog->m_nState == 6; }, std::chrono::seconds(5));
  const std::size_t after_erase = bootloader->received().size();
  for (int tick = 1; tick <= 2; ++tick) {
    dialog->OnTimer(kStepTimerId);
    EXPECT_EQ(bootloader->received().size(), after_erase) << "tick " << tick;
  }
  dialog->OnTimer(kStepTimerId);
  ASSERT_EQ(bootloader->received().size(), after_erase + 1);
  EXPECT_EQ(bootloader->received().back()[kHidCommandByte], kHidQuery);
  EXPECT_EQ(dialog->m_nState, 7);
}

TEST_F(HidUpdateTest, ProgrammingRunsOnTheFastTimer) {
  WritePackage({0x1000, 0x13FF, {}, {}});
  PlugBootloader();
  dialog->OnInitDialog();
  loop.RunUntil([] { return false; }, 2 * kStepPeriod);
  dialog->OnBnClickedStart();
  loop.RunUntil([&] { return dialog->m_nState == 7 && dialog->m_bProgramStarted; },
                std::chrono::seconds(5));
  const std::size_t before = bootloader->received().size();
  const Duration start = clock.Now();
  loop.RunUntil([&] { return bootloader->received().size() >= before + 10; },
                std::chrono::seconds(5));
  // Ten reports, one per 10 ms tick.
  EXPECT_LE(clock.Now() - start, std::chrono::milliseconds(110));
  loop.RunUntil([&] { return dialog->m_nState == 9 || IsFinal(dialog->outcome()); },
                std::chrono::minutes(1));
  ASSERT_TRUE(loop.HasTimer(kStepTimerId));
  const Duration at_reset = clock.Now();
  loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, std::chrono::minutes(1));
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
  EXPECT_GE(clock.Now() - at_reset, std::chrono::milliseconds(40));
}

TEST_F(HidUpdateTest, CancelDuringProgrammingEndsAsAborted) {
  WritePackage({0x1000, 0x13FF, {}, {}});
  PlugBootloader();
  dialog->OnInitDialog();
  loop.RunUntil([] { return false; }, 2 * kStepPeriod);
  dialog->OnBnClickedStart();
  loop.RunUntil([&] { return dialog->m_nState == 7 && dialog->m_nBytesDone > 0; },
                std::chrono::seconds(5));
  dialog->OnBnClickedCancel();
  EXPECT_EQ(dialog->outcome(), Outcome::kAborted);
  EXPECT_EQ(bootloader->resets(), 0);
}

}  // namespace
}  // namespace orvo::test

namespace orvo::test {
namespace {

struct BackendFaultCase {
  const char* name;
  std::function<void(sim::SimHidBackend&)> fault;
  std::vector<std::string> log;
};

class HidBackendFaultTest : public HidUpdateTest,
                            public ::testing::WithParamInterface<BackendFaultCase> {};

TEST_P(HidBackendFaultTest, StateFourEndsWithTheAbortBox) {
  WritePackage({0x1000, 0x13FF, {}, {}});
  PlugBootloader();
  GetParam().fault(hid);
  EXPECT_EQ(RunUpdate(), Outcome::kFailed);
  ExpectLogInOrder(GetParam().log);
  EXPECT_TRUE(BoxShown("User Action", msg::kHidUpdateAbortBox));
  EXPECT_EQ(bootloader->erased_blocks(), 0);
  EXPECT_EQ(hid.OpenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backend, HidBackendFaultTest,
                         ::testing::Values(
                             // The text ends in ".": a line of its own after the line end.
                             BackendFaultCase{"CannotOpen",
                                              [](auto& b) { b.SetOpenFails(true); },
                                              {"Cannot create R/W handles.", "."}},
                             BackendFaultCase{"CannotWrite",
                                              [](auto& b) { b.SetWriteFails(true); },
                                              {"communication(write) error."}}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orvo::test

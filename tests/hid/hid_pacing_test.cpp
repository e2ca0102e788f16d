// Reply-driven pacing on the HID path: the same update run exactly and fast
// on the virtual clock ends the same way, with the same log, and the fast
// run never writes a request before the reply to the one before was read.
#include <functional>

#include "hid/hid_messages.h"
#include "hid/hid_reports.h"
#include "tests/hid/hid_update_fixture.h"

namespace orvo::test {
namespace {

using std::chrono::milliseconds;

struct RunResult {
  Outcome outcome = Outcome::kIdle;
  std::vector<std::string> log;
  std::vector<std::uint8_t> memory;
  std::vector<HidReport> received;
  int held_writes = 0;
  int writes_before_reply_read = 0;
  Duration elapsed{};
};

// One whole update in a session of its own.
class PacedRun final : public HidUpdateTest {
 public:
  void TestBody() override {}

  RunResult Run(Pacing pacing, const sim::HidBootloaderConfig& config, const HidPackageSpec& pkg) {
    WritePackage(pkg);
    PlugBootloader(config);
    dialog->m_options.pacing = pacing;
    const Duration start = clock.Now();
    RunUpdate();
    return {dialog->outcome(),      LogLines(),        DeviceRange(pkg),
            bootloader->received(), hid.held_writes(), hid.writes_before_reply_read(),
            clock.Now() - start};
  }
};

struct PacingCase {
  const char* name;
  std::function<void(sim::HidBootloaderConfig&)> edit;
  HidPackageSpec pkg;
  Outcome outcome;
};

const HidPackageSpec kOneKiB{0x1000, 0x13FF, {}, {}};

std::vector<PacingCase> PacingCases() {
  return {
      {"OneKiB", [](auto&) {}, kOneKiB, Outcome::kSucceeded},
      {"TwoKiB", [](auto&) {}, {0x1000, 0x17FF, {}, {}}, Outcome::kSucceeded},
      // Flash writes slower than the exact pace's 10 ms step and replies that
      // come late: the fast host waits for the device all the same.
      {"SlowDevice",
       [](auto& c) {
         c.write_time = milliseconds(30);
         c.reply_delay = milliseconds(25);
         c.erase_time = milliseconds(200);
       },
       kOneKiB, Outcome::kSucceeded},
      {"ReplyToAnEarlierRequest", [](auto& c) { c.repeated_query_reply = 0; }, kOneKiB,
       Outcome::kSucceeded},
      {"VerifyDifference", [](auto& c) { c.corrupt_get_data_reply = 3; }, kOneKiB,
       Outcome::kFailed},
      {"GetDataNeverAnswered", [](auto& c) { c.silent_get_data = true; }, kOneKiB,
       Outcome::kFailed},
      {"EraseTimeout",
       [](auto& c) { c.erase_time = std::chrono::seconds(10); },
       {0x1000, 0x17FF, {}, {}},
       Outcome::kFailed},
      {"UnplugMidProgramming", [](auto& c) { c.unplug_after_program_reports = 5; }, kOneKiB,
       Outcome::kFailed},
  };
}

class HidPacingTest : public ::testing::TestWithParam<PacingCase> {};

TEST_P(HidPacingTest, FastEndsAsExactWithTheSameLog) {
  const PacingCase& c = GetParam();
  sim::HidBootloaderConfig config;
  c.edit(config);
  const RunResult exact = PacedRun().Run(Pacing::kExact, config, c.pkg);
  const RunResult fast = PacedRun().Run(Pacing::kFast, config, c.pkg);

  EXPECT_EQ(exact.outcome, c.outcome);
  EXPECT_EQ(fast.outcome, c.outcome);
  EXPECT_EQ(fast.log, exact.log);
  EXPECT_EQ(fast.memory, exact.memory);
  // The same reports in the same order: only the time between them differs.
  EXPECT_EQ(fast.received, exact.received);
  if (c.outcome == Outcome::kSucceeded) {
    EXPECT_LT(fast.elapsed, exact.elapsed);
  }
  // No request goes out while the reply to the one before is unread (the
  // repeated query reply is the device's, and is passed over once read).
  if (config.repeated_query_reply < 0) {
    EXPECT_EQ(fast.writes_before_reply_read, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Hid, HidPacingTest, ::testing::ValuesIn(PacingCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// A device slower than the host: the fast run's writes wait on the bus for
// each flash write, and the image still arrives whole.
TEST(HidPacingSlowDeviceTest, FastWritesWaitForEachFlashWrite) {
  HidPackageSpec pkg = kOneKiB;
  sim::HidBootloaderConfig config;
  config.write_time = milliseconds(30);
  config.write_block = 58;  // each program report fills a write block
  PacedRun run;
  const RunResult fast = run.Run(Pacing::kFast, config, pkg);
  ASSERT_EQ(fast.outcome, Outcome::kSucceeded);
  const int program_reports = static_cast<int>(
      std::count_if(fast.received.begin(), fast.received.end(),
                    [](const HidReport& r) { return r[kHidCommandByte] == kHidProgram; }));
  // Every program report after the first waited for the write before it.
  EXPECT_GE(fast.held_writes, program_reports - 1);
  EXPECT_EQ(fast.writes_before_reply_read, 0);
  // Program time is the device's: a write per report.
  EXPECT_GE(fast.elapsed, config.write_time * program_reports);
}

}  // namespace
}  // namespace orvo::test

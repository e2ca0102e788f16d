// Reply-driven pacing on the Ethernet path: the same update run exactly and
// fast on the virtual clock ends the same way, with the same log, and the
// fast run sends each data message only once the one before is answered.
#include <chrono>
#include <functional>

#include "tests/ethernet/ethernet_fixture.h"

namespace orvo::test {
namespace {

using std::chrono::milliseconds;

// 16 KiB would take long on the exact pace; 1000 bytes are 42 data messages.
constexpr std::size_t kImageSize = 1000;

struct RunResult {
  Outcome outcome = Outcome::kIdle;
  std::vector<std::string> log;
  std::vector<std::uint8_t> memory;
  std::vector<Duration> data_times;
  int data_ahead = 0;
  Duration elapsed{};
};

// One whole update in a session of its own, the user choosing the first
// unit when the target list asks.
class PacedRun final : public EthernetSessionTest {
 public:
  void TestBody() override {}

  RunResult Run(Pacing pacing, const sim::EthernetUnitConfig& config,
                const std::vector<std::uint8_t>& image) {
    WritePackageAndImage(image);
    sim::EthernetUnit& unit = AddUnit(config);
    dialog->m_options.pacing = pacing;
    Init();
    const Duration start = clock.Now();
    Start();
    if (config.answers_discovery) {
      EXPECT_TRUE(RunToChoice());
      Choose("K450");
    }
    EXPECT_TRUE(RunToEnd());
    return {dialog->outcome(),          LogLines(),         unit.memory(), unit.data_times(),
            unit.data_ahead_of_reply(), clock.Now() - start};
  }
};

struct PacingCase {
  const char* name;
  std::function<void(sim::EthernetUnitConfig&)> edit;
  Outcome outcome;
};

void InBootloader(sim::EthernetUnitConfig& u) {
  u.answers_discovery = false;
  u.in_bootloader = true;
}

const std::vector<PacingCase>& PacingCases() {
  static const std::vector<PacingCase> cases = {
      {"ThroughTheApplication", [](auto&) {}, Outcome::kSucceeded},
      {"PasswordRejectedOnce", [](auto& u) { u.rejected_passwords = 1; }, Outcome::kSucceeded},
      {"PasswordRejectedTwice", [](auto& u) { u.rejected_passwords = 2; }, Outcome::kFailed},
      {"UnitAlreadyInBootloader", InBootloader, Outcome::kSucceeded},
      // Each write takes longer than the exact pace's 10 ms step, and the
      // answer comes later still.
      {"SlowWrites",
       [](auto& u) {
         InBootloader(u);
         u.write_time = milliseconds(40);
         u.reply_delay = milliseconds(15);
       },
       Outcome::kSucceeded},
      {"DataErrorStatus",
       [](auto& u) {
         InBootloader(u);
         u.error_data_message = 7;
       },
       Outcome::kFailed},
      {"DataMessageUnanswered",
       [](auto& u) {
         InBootloader(u);
         u.silent_data_message = 9;
       },
       Outcome::kFailed},
      {"ResetUnanswered",
       [](auto& u) {
         InBootloader(u);
         u.silent_reset = true;
       },
       Outcome::kFailed},
  };
  return cases;
}

class EthernetPacingTest : public ::testing::TestWithParam<PacingCase> {};

TEST_P(EthernetPacingTest, FastEndsAsExactWithTheSameLog) {
  const PacingCase& c = GetParam();
  sim::EthernetUnitConfig config;
  c.edit(config);
  const auto image = ImageBytes(kImageSize);
  const RunResult exact = PacedRun().Run(Pacing::kExact, config, image);
  const RunResult fast = PacedRun().Run(Pacing::kFast, config, image);

  EXPECT_EQ(exact.outcome, c.outcome);
  EXPECT_EQ(fast.outcome, c.outcome);
  EXPECT_EQ(fast.log, exact.log);
  EXPECT_EQ(fast.memory, exact.memory);
  if (c.outcome == Outcome::kSucceeded) {
    EXPECT_EQ(fast.memory, image);
    EXPECT_LT(fast.elapsed, exact.elapsed);
  }
  // Neither pace sends a data message before the one before is answered.
  EXPECT_EQ(exact.data_ahead, 0);
  EXPECT_EQ(fast.data_ahead, 0);
  // Each data message comes at least a write after the one before.
  for (std::size_t i = 1; i < fast.data_times.size(); ++i) {
    EXPECT_GE(fast.data_times[i] - fast.data_times[i - 1], config.write_time) << "message " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Ethernet, EthernetPacingTest, ::testing::ValuesIn(PacingCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// The unit answers data messages at once: the fast programming phase takes
// one round trip per message, not the exact pace's two 10 ms steps.
TEST(EthernetPacingSpeedTest, FastProgrammingGoesAtTheRoundTrip) {
  sim::EthernetUnitConfig config;
  InBootloader(config);
  config.write_time = milliseconds(1);
  config.reply_delay = milliseconds(1);
  const auto image = ImageBytes(kImageSize);
  const RunResult exact = PacedRun().Run(Pacing::kExact, config, image);
  const RunResult fast = PacedRun().Run(Pacing::kFast, config, image);
  ASSERT_EQ(fast.data_times.size(), exact.data_times.size());
  ASSERT_GT(fast.data_times.size(), 2u);
  // Message to message: latency there and back (1 ms each on the simulated
  // network), the write and the reply delay.
  const Duration round_trip = milliseconds(4);
  for (std::size_t i = 1; i < fast.data_times.size(); ++i) {
    EXPECT_EQ(fast.data_times[i] - fast.data_times[i - 1], round_trip) << "message " << i;
    EXPECT_EQ(exact.data_times[i] - exact.data_times[i - 1], milliseconds(20)) << "message " << i;
  }
}

// Another unit in its bootloader (powering up) is refused on both paces,
// whether it is there when the scan starts (it answers before the unit we
// rebooted, whose bootloader starts 500 ms after the reboot command: a scan
// ended at the first answer would capture and write it) or enters it late
// in the scan: the fast pace keeps the whole 3 s window, and neither unit is
// captured.
struct LateUnitCase {
  Pacing pacing;
  Duration after_scan_start;  // when the other unit's bootloader starts
};

class EthernetLateSecondUnitTest : public EthernetSessionTest,
                                   public ::testing::WithParamInterface<LateUnitCase> {};

TEST_P(EthernetLateSecondUnitTest, IsRefusedOnBothPaces) {
  WritePackageAndImage(ImageBytes(100));
  sim::EthernetUnit& ours = AddUnit({});
  sim::EthernetUnitConfig other_config;
  other_config.answers_discovery = false;
  other_config.unit_id = 0x2A18;
  other_config.ip = {10, 77, 0, 3};
  sim::EthernetUnit& other = AddUnit(other_config, "10.77.0.3");
  dialog->m_options.pacing = GetParam().pacing;
  Init();
  Start();
  ASSERT_TRUE(RunToChoice());
  Choose("K450");
  ASSERT_TRUE(loop.RunUntil(
      [this] { return dialog->m_nState == 0 && dialog->m_eth.m_unitSocket.m_nScanState != 0; },
      std::chrono::seconds(30)));
  const Duration scan_start = clock.Now();
  other.EnterBootloaderAt(scan_start + GetParam().after_scan_start);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed) << view.log;
  EXPECT_TRUE(LogHas("More than 1 units are under power on sequence. ")) << view.log;
  // The scan ran its whole window before it refused.
  EXPECT_GE(clock.Now() - scan_start, milliseconds(3000));
  EXPECT_FALSE(ours.captured());
  EXPECT_FALSE(other.captured());
  EXPECT_TRUE(ours.memory().empty());
  EXPECT_TRUE(other.memory().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ethernet, EthernetLateSecondUnitTest,
    ::testing::Values(LateUnitCase{Pacing::kExact, milliseconds(0)},
                      LateUnitCase{Pacing::kFast, milliseconds(0)},
                      LateUnitCase{Pacing::kExact, milliseconds(2400)},
                      LateUnitCase{Pacing::kFast, milliseconds(2400)}),
    [](const auto& p) {
      return std::string(p.param.pacing == Pacing::kFast ? "Fast" : "Exact") + "After" +
             std::to_string(
                 std::chrono::duration_cast<milliseconds>(p.param.after_scan_start).count()) +
             "ms";
    });

}  // namespace
}  // namespace orvo::test

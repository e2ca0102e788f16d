// Reply-driven pacing against the simulated units on the virtual clock: the
// same update in both pacings, a unit slower than the host expects, and a
// bootloader that never appears.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/fault_campaign.h"
#include "tests/serial_engine/serial_update_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

FaultCase NoFault() {
  FaultCase none;
  none.name = "none";
  return none;
}

class SerialPathPacingTest : public ::testing::TestWithParam<const char*> {};

// Fast pacing removes only idle time: the same log, line for line, the
// unit's memory equal to the package, and less time on the clock.
TEST_P(SerialPathPacingTest, FastRunKeepsTheLogAndMemoryAndTakesLess) {
  const PathInfo* path = FindRig(GetParam());
  ASSERT_NE(path, nullptr);
  const CaseResult exact = RunCase(*path, NoFault(), Options(Pacing::kExact));
  const CaseResult fast = RunCase(*path, NoFault(), Options(Pacing::kFast));
  ASSERT_EQ(exact.outcome, Outcome::kSucceeded) << exact.log;
  EXPECT_EQ(fast.outcome, Outcome::kSucceeded) << fast.log;
  EXPECT_TRUE(fast.memory_matches);
  EXPECT_TRUE(fast.outside_unchanged);
  EXPECT_TRUE(fast.boot_untouched);
  EXPECT_EQ(fast.log, exact.log);
  EXPECT_LT(fast.took, exact.took) << "exact " << exact.took.count() / 1'000'000 << " ms, fast "
                                   << fast.took.count() / 1'000'000 << " ms";
}

INSTANTIATE_TEST_SUITE_P(Paths, SerialPathPacingTest,
                         ::testing::Values("1310", "851", "NVM", "SLCD/conv", "SLCD/COM",
                                           "1094/COM", "8512/COM"),
                         [](const auto& param_info) {
                           std::string name;
                           for (char ch : std::string(param_info.param)) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// Counts host bytes that reach the unit while it still owes the reply to an
// earlier request (its reply not yet begun): a host that got ahead.
class OwedReplyWatch final : public sim::DeviceModel {
 public:
  explicit OwedReplyWatch(sim::UnitModel& inner) : inner_(inner) {}

  void Receive(std::span<const std::uint8_t> bytes, Duration now,
               std::vector<sim::Emission>& out) override {
    if (now < owed_until_) ++early_;
    std::vector<sim::Emission> replies;
    inner_.Receive(bytes, now, replies);
    for (auto& reply : replies) {
      owed_until_ = std::max(owed_until_, now + reply.delay);
      longest_ = std::max(longest_, reply.delay);
      out.push_back(std::move(reply));
    }
  }
  void SetBaud(std::uint32_t baud) override { inner_.SetBaud(baud); }

  int early() const { return early_; }
  Duration longest() const { return longest_; }

 private:
  sim::UnitModel& inner_;
  Duration owed_until_{0};
  Duration longest_{0};
  int early_ = 0;
};

class SlowUnitPacingTest : public SerialUpdateTest,
                           public ::testing::WithParamInterface<sim::UnitBootProtocol> {};

// Each write and erase takes far longer than the exact pacing's pause after
// a frame: the fast host still sends nothing until the reply has come.
TEST_P(SlowUnitPacingTest, FastHostWaitsForEveryReply) {
  sim::UnitConfig config;
  config.bootloader = GetParam();
  config.device_id = 674;
  config.write_time = 400ms;
  config.erase_time = 300ms;
  PackageSpec pkg;
  if (GetParam() == sim::UnitBootProtocol::kAn851) pkg.protocol = "851";
  pkg.end_address = 0x9FF;
  MakeUnit(config);
  const auto image = WritePackage(pkg);
  dialog->m_options.pacing = Pacing::kFast;
  OwedReplyWatch watch(*unit);
  StartOn(watch);
  RunToEnd();

  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(unit->FlashRange(pkg.offset, pkg.end_address + 1), image);
  EXPECT_GE(watch.longest(), 400ms);  // the slow writes did happen
  EXPECT_EQ(watch.early(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, SlowUnitPacingTest,
                         ::testing::Values(sim::UnitBootProtocol::kAn1310,
                                           sim::UnitBootProtocol::kAn851),
                         [](const auto& param_info) {
                           return param_info.param == sim::UnitBootProtocol::kAn851 ? "AN851"
                                                                                    : "AN1310";
                         });

// One update of a small range against a unit set up by `config`, in one
// pacing: the outcome, the log and whether the range holds the image.
struct UnitRun {
  Outcome outcome = Outcome::kRunning;
  std::string log;
  bool memory_matches = false;
};

class UnitRunner final : public SerialUpdateTest {
 public:
  void TestBody() override {}
  UnitRun Run(const sim::UnitConfig& config, Pacing pacing) {
    PackageSpec pkg;
    if (config.bootloader == sim::UnitBootProtocol::kAn851) pkg.protocol = "851";
    pkg.end_address = 0x9FF;
    MakeUnit(config);
    const auto image = WritePackage(pkg);
    dialog->m_options.pacing = pacing;
    StartOn(*unit);
    RunToEnd();
    return {dialog->outcome(), dialog->log(),
            unit->FlashRange(pkg.offset, pkg.end_address + 1) == image};
  }
};

struct ReplyTimeCase {
  const char* name;
  sim::UnitBootProtocol bootloader;
  Duration reply_delay;      // the bootloader's time before each answer
  bool answers_restart;      // still listening after the restart request
  const char* restart_line;  // the log's verdict on the restart
};

void PrintTo(const ReplyTimeCase& c, std::ostream* os) {
  *os << c.name;
}

class BootReplyTimeTest : public ::testing::TestWithParam<ReplyTimeCase> {};

// Fast pacing asks for the bootloader's version in short polls. A bootloader
// slower than a poll's window answers each poll after the next one went out:
// the answers that trail the taken one must never be read as the processor
// id (AN1310 replies carry nothing that tells them apart). A bootloader that
// still answers after the restart request gets the exact verdict.
TEST_P(BootReplyTimeTest, FastRunEndsAsTheExactRunDoes) {
  const ReplyTimeCase& c = GetParam();
  sim::UnitConfig config;
  config.bootloader = c.bootloader;
  config.device_id = 674;
  config.boot_reply_delay = c.reply_delay;
  config.answer_run_application = c.answers_restart;
  const UnitRun exact = UnitRunner().Run(config, Pacing::kExact);
  const UnitRun fast = UnitRunner().Run(config, Pacing::kFast);
  ASSERT_EQ(exact.outcome, Outcome::kSucceeded) << exact.log;
  EXPECT_NE(exact.log.find(c.restart_line), std::string::npos) << exact.log;
  EXPECT_EQ(fast.outcome, Outcome::kSucceeded) << fast.log;
  EXPECT_EQ(fast.log, exact.log);
  EXPECT_TRUE(fast.memory_matches);
}

INSTANTIATE_TEST_SUITE_P(
    Units, BootReplyTimeTest,
    ::testing::Values(
        ReplyTimeCase{"AN1310_prompt", sim::UnitBootProtocol::kAn1310, 1ms, false,
                      "Restarted Device!"},
        ReplyTimeCase{"AN1310_one_poll_late", sim::UnitBootProtocol::kAn1310, 150ms, false,
                      "Restarted Device!"},
        // Answers (some 15 bytes, 8 ms at 19200 baud) around the end of
        // a poll's 100 ms window: ending just inside it, begun inside
        // and ended after it, begun just after it.
        ReplyTimeCase{"AN1310_straddles_the_poll_window_end", sim::UnitBootProtocol::kAn1310, 90ms,
                      false, "Restarted Device!"},
        ReplyTimeCase{"AN1310_ends_just_inside_the_poll_window", sim::UnitBootProtocol::kAn1310,
                      80ms, false, "Restarted Device!"},
        ReplyTimeCase{"AN1310_begins_just_after_the_poll_window", sim::UnitBootProtocol::kAn1310,
                      99ms, false, "Restarted Device!"},
        ReplyTimeCase{"AN851_straddles_the_poll_window_end", sim::UnitBootProtocol::kAn851, 95ms,
                      true, "Need Restart Device after Update."},
        // Answers that come at the very end of the reply wait: the answers
        // to the polls sent while the first was on its way trail the taken
        // one for as long, and all must be dropped before the processor id
        // is asked.
        ReplyTimeCase{"AN1310_answers_at_the_end_of_the_reply_wait", sim::UnitBootProtocol::kAn1310,
                      2098ms, false, "Restarted Device!"},
        ReplyTimeCase{"AN851_answers_at_the_end_of_the_reply_wait", sim::UnitBootProtocol::kAn851,
                      2120ms, true, "Need Restart Device after Update."},
        ReplyTimeCase{"AN1310_polls_late", sim::UnitBootProtocol::kAn1310, 450ms, false,
                      "Restarted Device!"},
        ReplyTimeCase{"AN1310_very_late", sim::UnitBootProtocol::kAn1310, 1500ms, false,
                      "Restarted Device!"},
        ReplyTimeCase{"AN851_polls_late", sim::UnitBootProtocol::kAn851, 450ms, true,
                      "Need Restart Device after Update."},
        ReplyTimeCase{"AN1310_listening_after_restart", sim::UnitBootProtocol::kAn1310, 1ms, true,
                      "Need Restart Device after Update."},
        ReplyTimeCase{"AN1310_late_and_listening", sim::UnitBootProtocol::kAn1310, 450ms, true,
                      "Need Restart Device after Update."}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// One update against a unit whose bootloader never appears.
class SilentBootloaderRun final : public SerialUpdateTest {
 public:
  void TestBody() override {}
  // The virtual time from "Start" to the end, and the log.
  std::pair<Duration, std::string> Run(Pacing pacing) {
    sim::UnitConfig config;
    config.device_id = 674;
    config.reboot_delay = 24h;
    MakeUnit(config);
    WritePackage({});
    dialog->m_options.pacing = pacing;
    const Duration started = clock.Now();
    StartOn(*unit);
    RunToEnd();
    return {clock.Now() - started, dialog->log()};
  }
};

// The polls of the fast pacing end where the exact pacing's wait and
// attempts end, with the same log.
TEST(PollBoundTest, FastPollsGiveUpWhereTheExactWaitDoes) {
  const auto [exact_took, exact_log] = SilentBootloaderRun().Run(Pacing::kExact);
  const auto [fast_took, fast_log] = SilentBootloaderRun().Run(Pacing::kFast);
  EXPECT_EQ(fast_log, exact_log);
  EXPECT_NE(fast_log.find("Boot Loader Firmware did not respond to Version request!"),
            std::string::npos);
  // The same bound: the exact run's waits and ten attempts, less the pauses
  // and ticks that fast pacing drops on the way.
  EXPECT_LE(fast_took, exact_took);
  EXPECT_GE(fast_took, exact_took - 2s);
}

}  // namespace
}  // namespace orvo::test

// Fast pacing reads each reply as soon as it comes, so a copy of it (a
// duplicate from the line) or the unit's own answer behind a late one taken
// in its place arrives after the read. On the virtual clock, with the line
// repeating or holding back replies, the fast run must end as the exact run
// does: the same log, the unit's memory equal to the package.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/faults/path_rig.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

struct TrailingCase {
  const char* name;
  const char* path;
  sim::LinkFault fault;
  int armed_at;     // the fault is put in place when the session reaches this state
  int count;        // the replies it acts on (0: every one until `ends_at`)
  int ends_at = 0;  // the state that takes the fault away again (0: none)
};

void PrintTo(const TrailingCase& c, std::ostream* os) {
  *os << c.name;
}

struct FaultRun {
  Outcome outcome = Outcome::kRunning;
  std::string log;
  bool memory_matches = false;
  int hits = 0;  // replies the fault acted on
};

FaultRun RunWithFault(const TrailingCase& c, Pacing pacing) {
  const PathInfo* path = FindRig(c.path);
  if (!path) return {};
  auto rig = path->make();
  rig->Prepare();
  rig->session().m_options.pacing = pacing;
  rig->Start();
  bool armed = false;
  rig->engine().RunUntil(
      [&] {
        rig->Drive();
        const int state = rig->session().m_nState;
        if (!armed && state == c.armed_at) {
          armed = true;
          rig->ArmLineFault(c.fault, c.count, Duration::zero());
        }
        if (armed && state == c.ends_at) rig->injector().Disarm();
        return IsFinal(rig->session().outcome());
      },
      30min);
  return {rig->session().outcome(), rig->session().log(), rig->CheckMemory().matches_package,
          rig->injector().hits()};
}

class TrailingReplyTest : public ::testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingReplyTest, FastRunEndsAsTheExactRunDoes) {
  const TrailingCase& c = GetParam();
  ASSERT_NE(FindRig(c.path), nullptr);
  const FaultRun exact = RunWithFault(c, Pacing::kExact);
  const FaultRun fast = RunWithFault(c, Pacing::kFast);
  ASSERT_EQ(exact.outcome, Outcome::kSucceeded) << exact.log;
  ASSERT_GT(exact.hits, 0);
  EXPECT_EQ(fast.hits, exact.hits);
  EXPECT_EQ(fast.outcome, Outcome::kSucceeded) << fast.log;
  EXPECT_EQ(fast.log, exact.log);
  EXPECT_TRUE(fast.memory_matches);
}

using sim::LinkFault;

// NVM (a converter): states 1 and 2 send the connect and enable commands.
// 1094/COM: state 24 connects over the COM port, 2 and 3 enable and reboot;
// state 28 writes the rows (each acknowledged), 29 the configuration
// records (each acknowledged), 30 reads the rows back.
INSTANTIATE_TEST_SUITE_P(
    Lines, TrailingReplyTest,
    ::testing::Values(TrailingCase{"NVM_connect_duplicated", "NVM", LinkFault::kDuplicate, 1, 1},
                      TrailingCase{"NVM_enable_duplicated", "NVM", LinkFault::kDuplicate, 2, 1},
                      TrailingCase{"NVM_connect_late", "NVM", LinkFault::kLate, 1, 1},
                      TrailingCase{"NVM_enable_late", "NVM", LinkFault::kLate, 2, 1},
                      TrailingCase{"AN1094_application_replies_duplicated", "1094/COM",
                                   LinkFault::kDuplicate, 24, 0, 25},
                      TrailingCase{"AN1094_first_row_ack_duplicated", "1094/COM",
                                   LinkFault::kDuplicate, 28, 1},
                      TrailingCase{"AN1094_every_row_and_config_ack_duplicated", "1094/COM",
                                   LinkFault::kDuplicate, 28, 0, 30}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace orvo::test

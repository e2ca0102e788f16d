// Reply-driven pacing on the COM-port paths at the edges of their windows: a
// copy of an application reply or of an acknowledgement that begins just
// before, at or just after the end of the exact pacing's pause, and a unit
// whose replies come just inside or just past a pause or a read's limit.
// Each case runs in both pacings on the virtual clock; fast pacing may fail
// where exact pacing succeeds, never the reverse, and ends as surely.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/path_rig.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

enum class Expect {
  kSameAsExact,  // the same outcome, log and memory in both pacings
  kFastMayFail,  // fast may fail where exact succeeds, never the reverse
};

struct ComEdgeCase {
  std::string name;
  const char* path;
  sim::LinkFault fault;  // kDuplicate (a copy `gap` after its original) or kDelay
  int armed_at;          // the state that puts the fault in place
  int count;             // the replies it acts on (0: every one until `ends_at`)
  int ends_at;           // the state that takes it away (0: none)
  Duration gap{0};       // the copy's gap, or the delay
  Expect expect = Expect::kSameAsExact;
};

void PrintTo(const ComEdgeCase& c, std::ostream* os) {
  *os << c.name;
}

struct ComRun {
  Outcome outcome = Outcome::kRunning;
  std::string log;
  bool memory_matches = false;
  int hits = 0;
  bool ended = false;
};

ComRun RunCase(const ComEdgeCase& c, Pacing pacing) {
  const PathInfo* path = FindRig(c.path);
  if (!path) return {};
  auto rig = path->make();
  rig->Prepare();
  rig->session().m_options.pacing = pacing;
  if (c.fault == sim::LinkFault::kDuplicate) rig->injector().SetCopyGap(c.gap);
  rig->Start();
  bool armed = false;
  const bool ended = rig->engine().RunUntil(
      [&] {
        rig->Drive();
        const int state = rig->session().m_nState;
        if (!armed && state == c.armed_at) {
          armed = true;
          rig->ArmLineFault(c.fault, c.count, c.fault == sim::LinkFault::kDelay ? c.gap : 0ms);
        }
        if (armed && state == c.ends_at) rig->injector().Disarm();
        return IsFinal(rig->session().outcome());
      },
      30min);
  return {rig->session().outcome(), rig->session().log(), rig->CheckMemory().matches_package,
          rig->injector().hits(), ended};
}

class ComReplyEdgeTest : public ::testing::TestWithParam<ComEdgeCase> {};

TEST_P(ComReplyEdgeTest, FastRunClaimsNoSuccessTheExactRunWouldNot) {
  const ComEdgeCase& c = GetParam();
  ASSERT_NE(FindRig(c.path), nullptr);
  const ComRun exact = RunCase(c, Pacing::kExact);
  const ComRun fast = RunCase(c, Pacing::kFast);
  ASSERT_TRUE(exact.ended) << exact.log;
  ASSERT_TRUE(fast.ended) << fast.log;
  ASSERT_GT(exact.hits, 0);
  ASSERT_GT(fast.hits, 0);
  const std::string both = "exact:\n" + exact.log + "fast:\n" + fast.log;
  if (fast.outcome == Outcome::kSucceeded) {
    EXPECT_EQ(exact.outcome, Outcome::kSucceeded) << both;
    EXPECT_TRUE(fast.memory_matches) << both;
  }
  if (c.expect == Expect::kSameAsExact) {
    EXPECT_EQ(fast.outcome, exact.outcome) << both;
    EXPECT_EQ(fast.log, exact.log);
    EXPECT_EQ(fast.memory_matches, exact.memory_matches);
  }
}

// A few gaps or delays around `edge` for one fault.
void AddAround(std::vector<ComEdgeCase>& cases, const ComEdgeCase& base,
               std::initializer_list<int> offsets_ms, Duration edge) {
  for (int offset : offsets_ms) {
    ComEdgeCase c = base;
    const Duration gap = edge + std::chrono::milliseconds(offset);
    c.gap = gap;
    c.name = base.name + "_" +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()) +
             "ms";
    cases.push_back(c);
  }
}

// States: 24 connects over the COM port, 2 and 3 enable and reboot; AN1094:
// 28 writes the rows, 29 the configuration records.
std::vector<ComEdgeCase> Cases() {
  using sim::LinkFault;
  std::vector<ComEdgeCase> cases;
  constexpr Duration kTextPause = 20ms;
  for (const char* path : {"1094/COM", "8512/COM"}) {
    const std::string name = path[0] == '1' ? "AN1094" : "AN851";
    for (const auto& [state, label] : {std::pair{24, "connect"}, {2, "enable"}, {3, "reboot"}}) {
      AddAround(cases, {name + "_" + label + "_copied", path, LinkFault::kDuplicate, state, 1, 0},
                {-5, -1, 0, 1, 5, 20}, kTextPause);
    }
  }
  // The acknowledgement of every row, and of every configuration record.
  AddAround(cases, {"AN1094_row_acks_copied", "1094/COM", LinkFault::kDuplicate, 28, 0, 29},
            {-5, -1, 0, 1, 50}, 100ms);
  AddAround(cases, {"AN1094_config_acks_copied", "1094/COM", LinkFault::kDuplicate, 29, 0, 30},
            {-1, 0, 1, 10}, 40ms);
  // A slow unit: every application reply, acknowledgement or row late by
  // about a pause.
  AddAround(cases, {"AN1094_app_replies_late", "1094/COM", LinkFault::kDelay, 24, 0, 25},
            {-1, 1, 100, 475}, 20ms);
  AddAround(cases, {"AN1094_row_acks_late", "1094/COM", LinkFault::kDelay, 28, 0, 29}, {-1, 1},
            100ms);
  AddAround(cases, {"AN1094_config_acks_late", "1094/COM", LinkFault::kDelay, 29, 0, 30}, {-1, 1},
            40ms);
  AddAround(cases, {"AN1094_rows_read_back_late", "1094/COM", LinkFault::kDelay, 30, 0, 31},
            {-1, 1, 900}, 200ms);
  // AN851 over the COM port: the bootloader's version answers late, past
  // one or many of fast pacing's 100 ms polls and up to the reply wait.
  AddAround(cases, {"AN851_version_answers_late", "8512/COM", LinkFault::kDelay, 5, 0, 6},
            {150, 450, 1500, 2050}, 0ms);
  // The bootloader's id answers late: fast pacing asks every 100 ms while it
  // waits, so answers to earlier asks may trail the one taken.
  AddAround(cases, {"AN1094_id_answers_late", "1094/COM", LinkFault::kDelay, 25, 0, 26},
            {-1, 1, 350, 399, 401, 420, 900}, 100ms);
  // Late by the last 0.1 ms that the exact pacing still accepts, and by the
  // first it does not: the pause and the read's limit together, counted in
  // whole milliseconds of the port's clock in both pacings.
  const auto us = [](int n) { return std::chrono::microseconds(n); };
  cases.push_back(
      {"AN1094_row_acks_late_at_the_limit", "1094/COM", LinkFault::kDelay, 28, 0, 29, us(581100)});
  cases.push_back({"AN1094_row_acks_late_past_the_limit", "1094/COM", LinkFault::kDelay, 28, 0, 29,
                   us(581200)});
  cases.push_back({"AN1094_config_acks_late_at_the_limit", "1094/COM", LinkFault::kDelay, 29, 0, 30,
                   us(536900)});
  cases.push_back({"AN1094_config_acks_late_past_the_limit", "1094/COM", LinkFault::kDelay, 29, 0,
                   30, us(537000)});
  // Late enough that each reply straddles the end of the 500 ms reply
  // window: both pacings read a piece of it. The exact pacing reads the rest
  // as the next command's reply and goes on one reply behind; fast pacing
  // drops the rest and judges the next piece, too short to accept, so it
  // stops at "Cannot enable".
  cases.push_back({"AN1094_app_replies_straddle_the_window", "1094/COM", LinkFault::kDelay, 24, 0,
                   25, 505ms, Expect::kFastMayFail});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Com, ComReplyEdgeTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace orvo::test

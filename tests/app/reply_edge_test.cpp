// Reply-driven pacing at the edges of its windows: an NVM unit's answer split
// with a gap just under or over the quiet window, a copy of it arriving at
// the end of that window, a line that chatters past the one-second cap of the
// drop, a late answer at the reply limit, "Busy" answers, and the stop
// request in the middle of a drop. Each case runs in both pacings on the
// virtual clock. Fast pacing may fail where exact pacing succeeds, but it
// never reports a success over a unit that refused a line, never sends a
// line before the previous one was answered, and always ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/serial_engine/serial_update_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;
using sim::FaultKind;
using sim::UnitCommand;

// How the answer to one request line is reshaped on its way to the host.
struct ReplyShape {
  std::string request;       // text in the host line whose answer is reshaped
  int occurrence = 1;        // which sending of that line, from 1
  Duration late{0};          // the answer begins this much later
  std::size_t split_at = 0;  // >0: the answer's first bytes, the rest `gap` after them
  Duration gap{0};
  std::optional<Duration> copy_after{};  // a copy of the answer begins this long after its end
  Duration chatter{0};                   // letters without a line end follow the answer this long
};

// A unit whose answers pass through unchanged except the one `shape` names.
// It also counts lines that reach it while an answer is still owed (not yet
// begun): a host that got ahead of the unit.
class ShapedUnit final : public sim::DeviceModel {
 public:
  ShapedUnit(sim::UnitModel& unit, ReplyShape shape) : unit_(unit), shape_(std::move(shape)) {}

  void Receive(std::span<const std::uint8_t> bytes, Duration now,
               std::vector<sim::Emission>& out) override {
    if (now < owed_until_) ++early_;
    last_heard_ = now;
    line_.append(bytes.begin(), bytes.end());
    bool target = false;
    if (line_.find('\r') != std::string::npos) {
      if (!shape_.request.empty() && line_.find(shape_.request) != std::string::npos &&
          ++seen_ == shape_.occurrence) {
        target = true;
      }
      line_.clear();
    }
    std::vector<sim::Emission> replies;
    unit_.Receive(bytes, now, replies);
    for (auto& reply : replies) {
      const std::size_t begun = out.size();
      if (target) {
        Shape(std::move(reply), out);
        target = false;
      } else {
        out.push_back(std::move(reply));
      }
      // The answer is owed until its first byte is on its way.
      owed_until_ = std::max(owed_until_, now + out[begun].delay);
    }
  }
  void SetBaud(std::uint32_t baud) override {
    baud_ = baud;
    unit_.SetBaud(baud);
  }

  // Called when the answer is reshaped, with the time its line arrived.
  std::function<void(Duration)> on_shaped;

  int early() const { return early_; }
  bool shaped() const { return shaped_; }
  // When the line whose answer was reshaped reached the unit.
  Duration shaped_at() const { return shaped_at_; }
  Duration last_heard() const { return last_heard_; }

 private:
  Duration Span(std::size_t bytes) const {
    return sim::ByteTime(baud_) * static_cast<std::int64_t>(bytes);
  }

  void Shape(sim::Emission reply, std::vector<sim::Emission>& out) {
    shaped_ = true;
    shaped_at_ = last_heard_;
    if (on_shaped) on_shaped(shaped_at_);
    const Duration begin = reply.delay + shape_.late;
    const std::vector<std::uint8_t> answer = reply.bytes;
    Duration end = begin + Span(answer.size());
    if (shape_.split_at > 0 && shape_.split_at < answer.size()) {
      const auto cut = answer.begin() + static_cast<std::ptrdiff_t>(shape_.split_at);
      out.push_back({begin, {answer.begin(), cut}});
      const Duration rest = begin + Span(shape_.split_at) + shape_.gap;
      out.push_back({rest, {cut, answer.end()}});
      end = rest + Span(answer.size() - shape_.split_at);
    } else {
      out.push_back({begin, answer});
    }
    if (shape_.chatter > Duration::zero()) {
      const auto letters = static_cast<std::size_t>(shape_.chatter / sim::ByteTime(baud_));
      std::vector<std::uint8_t> noise(letters);
      for (std::size_t i = 0; i < letters; ++i) noise[i] = static_cast<std::uint8_t>('a' + i % 26);
      out.push_back({end, std::move(noise)});
      end += Span(letters);
    }
    if (shape_.copy_after) out.push_back({end + *shape_.copy_after, answer});
  }

  sim::UnitModel& unit_;
  ReplyShape shape_;
  std::uint32_t baud_ = 19200;
  std::string line_;
  int seen_ = 0;
  bool shaped_ = false;
  Duration shaped_at_{0};
  Duration owed_until_{0};
  Duration last_heard_{0};
  int early_ = 0;
};

const std::vector<std::string> kLines = {"W12", "W34", "W56"};

struct EdgeRun {
  Outcome outcome = Outcome::kRunning;
  std::string log;
  std::vector<std::string> applied;  // the NVM lines the unit took
  bool shaped = false;
  int early = 0;
  bool ended = false;  // within the run's limit
};

// One NVM update of three lines through `shape`, the unit refusing the
// `refused` line (0: none; -1: every enable command) or answering "Busy"
// `busy` times to the second.
class EdgeRunner final : public SerialUpdateTest {
 public:
  void TestBody() override {}
  EdgeRun Run(const ReplyShape& shape, int refused, int busy, Pacing pacing) {
    sim::UnitConfig config;
    config.device_id = 674;
    MakeUnit(config);
    if (refused > 0) unit->faults().Add({UnitCommand::kNvmLine, FaultKind::kRefuse, refused, 1});
    if (refused < 0) unit->faults().Add({UnitCommand::kEnable, FaultKind::kRefuse, 1, 0});
    if (busy > 0) unit->faults().Add({UnitCommand::kNvmLine, FaultKind::kBusy, 2, busy});
    PackageSpec pkg;
    pkg.protocol = "485";
    pkg.body = {"N=3", kLines[0], kLines[1], kLines[2]};
    WritePackage(pkg);
    dialog->m_options.pacing = pacing;
    ShapedUnit shaped(*unit, shape);
    StartOn(shaped);
    const bool ended = RunToEnd(10min);
    return {dialog->outcome(), dialog->log(),  unit->nvm_lines(),
            shaped.shaped(),   shaped.early(), ended};
  }
};

enum class Expect {
  kSameAsExact,     // the same outcome, log and lines taken in both pacings
  kFastMayFail,     // fast may fail where exact succeeds, never the reverse
  kFastMaySucceed,  // fast may succeed where exact fails, when the unit took every line
};

struct EdgeCase {
  const char* name;
  ReplyShape shape;
  int refused = 0;  // the NVM line the unit refuses (0: none; -1: every enable)
  int busy = 0;     // "Busy" answers to the second line
  Expect expect = Expect::kSameAsExact;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplyEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ReplyEdgeTest, FastRunClaimsNoSuccessTheExactRunWouldNot) {
  const EdgeCase& c = GetParam();
  const EdgeRun exact = EdgeRunner().Run(c.shape, c.refused, c.busy, Pacing::kExact);
  const EdgeRun fast = EdgeRunner().Run(c.shape, c.refused, c.busy, Pacing::kFast);
  ASSERT_TRUE(exact.ended) << exact.log;
  ASSERT_TRUE(fast.ended) << fast.log;
  if (!c.shape.request.empty()) {
    ASSERT_TRUE(exact.shaped);
    ASSERT_TRUE(fast.shaped);
  }
  EXPECT_EQ(fast.early, 0) << "a line went out before the answer to the one before it";
  const std::string both = "exact:\n" + exact.log + "fast:\n" + fast.log;
  if (fast.outcome == Outcome::kSucceeded && fast.applied != kLines) {
    // A success over a unit that did not take every line: only where the
    // exact pacing is misled the same way (a copy that trails the answer by
    // more than the exact pause is read as the next line's answer there too).
    EXPECT_EQ(exact.outcome, Outcome::kSucceeded) << both;
    EXPECT_EQ(exact.applied, fast.applied) << both;
  }
  switch (c.expect) {
    case Expect::kSameAsExact:
      EXPECT_EQ(fast.outcome, exact.outcome) << both;
      EXPECT_EQ(fast.log, exact.log);
      EXPECT_EQ(fast.applied, exact.applied);
      break;
    case Expect::kFastMayFail:
      if (exact.outcome != Outcome::kSucceeded) {
        EXPECT_NE(fast.outcome, Outcome::kSucceeded) << both;
      }
      break;
    case Expect::kFastMaySucceed:
      if (exact.outcome != Outcome::kSucceeded && fast.outcome == Outcome::kSucceeded) {
        EXPECT_EQ(fast.applied, kLines) << both;
      }
      break;
  }
}

ReplyShape Split(const char* request, std::size_t at, Duration gap) {
  ReplyShape shape;
  shape.request = request;
  shape.split_at = at;
  shape.gap = gap;
  return shape;
}
ReplyShape Copy(const char* request, Duration after) {
  ReplyShape shape;
  shape.request = request;
  shape.copy_after = after;
  return shape;
}
ReplyShape Chatter(const char* request, Duration chatter) {
  ReplyShape shape;
  shape.request = request;
  shape.chatter = chatter;
  return shape;
}
ReplyShape Late(const char* request, Duration late) {
  ReplyShape shape;
  shape.request = request;
  shape.late = late;
  return shape;
}

INSTANTIATE_TEST_SUITE_P(
    Nvm, ReplyEdgeTest,
    ::testing::Values(
        // An answer split with a gap under and over the 40 ms window, and
        // over the whole reply limit.
        EdgeCase{"split_gap_39ms", Split("W34", 1, 39ms)},
        EdgeCase{"split_gap_41ms", Split("W34", 1, 41ms)},
        EdgeCase{"split_gap_500ms", Split("W34", 4, 500ms)},
        EdgeCase{"split_gap_past_the_limit", Split("W34", 1, 2500ms)},
        // The refusal of the last line split after its first letter.
        EdgeCase{"split_refusal_39ms", Split("W56", 1, 39ms), 3},
        EdgeCase{"split_refusal_41ms", Split("W56", 1, 41ms), 3},
        // A copy of an answer around the end of the drop's 40 ms quiet
        // window, the last line refused. A copy of the first answer is
        // dropped or read as the second line's, whose own answer the drop
        // then takes: the refusal is seen either way.
        EdgeCase{"copy_of_first_at_2ms", Copy("W12", 2ms), 3},
        EdgeCase{"copy_of_first_at_39ms", Copy("W12", 39ms), 3},
        EdgeCase{"copy_of_first_at_40ms", Copy("W12", 40ms), 3},
        EdgeCase{"copy_of_first_at_41ms", Copy("W12", 41ms), 3},
        // A copy of the second answer: within the quiet window fast pacing
        // drops it where the exact read takes its tail as the last line's
        // answer; past it both pacings read it as the last line's answer (the
        // answers carry nothing to tell them apart, and the line keeps its
        // order, so the unit's refusal comes behind the copy).
        EdgeCase{"copy_of_second_at_30ms", Copy("W34", 30ms), 3, 0, Expect::kFastMayFail},
        EdgeCase{"copy_of_second_at_39ms", Copy("W34", 39ms), 3, 0, Expect::kFastMayFail},
        EdgeCase{"copy_of_second_at_40ms", Copy("W34", 40ms), 3},
        EdgeCase{"copy_of_second_at_41ms", Copy("W34", 41ms), 3},
        EdgeCase{"copy_of_second_at_250ms", Copy("W34", 250ms), 3},
        // A line that chatters after an answer, shorter and longer than the
        // drop's one-second cap. The exact read after its pauses overflows
        // with letters; fast pacing waits for the quiet and reads the next
        // answer whole.
        EdgeCase{"chatter_500ms", Chatter("W12", 500ms), 0, 0, Expect::kFastMaySucceed},
        EdgeCase{"chatter_990ms", Chatter("W12", 990ms), 0, 0, Expect::kFastMaySucceed},
        EdgeCase{"chatter_1010ms", Chatter("W12", 1010ms), 0, 0, Expect::kFastMaySucceed},
        EdgeCase{"chatter_3s", Chatter("W12", 3s)},
        EdgeCase{"chatter_500ms_last_refused", Chatter("W12", 500ms), 3},
        EdgeCase{"chatter_990ms_last_refused", Chatter("W34", 990ms), 3},
        EdgeCase{"chatter_1010ms_last_refused", Chatter("W34", 1010ms), 3},
        EdgeCase{"chatter_3s_last_refused", Chatter("W34", 3s), 3},
        // An answer that begins inside, at the edge of and past the wait for
        // its first byte. Fast pacing adds the skipped pause to that wait in
        // whole status queries, never more than the pause.
        EdgeCase{"late_inside_the_limit", Late("W34", 1000ms)},
        EdgeCase{"late_at_the_edge", Late("W34", std::chrono::microseconds(1079220)), 0, 0,
                 Expect::kFastMayFail},
        EdgeCase{"late_past_the_limit", Late("W34", 1100ms)},
        // The connect and enable commands: a copy of the connect reply
        // around the end of the window, a slow enable reply, chatter past
        // the cap, with the unit refusing to enable. At 39 ms the exact
        // read takes the copy's tail for the enable reply ("Enablement!",
        // then the lines fail); fast pacing drops it and sees the refusal.
        EdgeCase{"connect_copied_at_39ms_enable_refused", Copy("ID?", 39ms), -1, 0,
                 Expect::kFastMayFail},
        EdgeCase{"connect_copied_at_41ms_enable_refused", Copy("ID?", 41ms), -1},
        EdgeCase{"connect_chatter_1010ms_enable_refused", Chatter("ID?", 1010ms), -1},
        EdgeCase{"enable_late_39ms", Late("PWD", 39ms)},
        EdgeCase{"enable_late_41ms", Late("PWD", 41ms)},
        EdgeCase{"enable_refusal_split_41ms", Split("PWD", 1, 41ms), -1},
        // "Busy" answers: each gets its 200 ms and a new attempt, the third
        // gives the line up.
        EdgeCase{"busy_once", {}, 0, 1}, EdgeCase{"busy_twice", {}, 0, 2},
        EdgeCase{"busy_three_times", {}, 0, 3},
        EdgeCase{"busy_then_copy_of_busy", Copy("W34", 41ms), 0, 2},
        EdgeCase{"busy_then_late_busy", Late("W34", 300ms), 0, 3},
        EdgeCase{"busy_twice_last_refused", {}, 3, 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A copy of one answer at every gap from 0 to 100 ms in steps of 0.5 ms,
// with the unit refusing the last line (or every enable): wherever fast
// pacing is misled into a success, the exact pacing is misled the same way.
TEST(ReplyCopySweepTest, FastPacingIsMisledNowhereTheExactPacingIsNot) {
  const struct {
    const char* request;
    int refused;
  } answers[] = {{"ID?", -1}, {"PWD", -1}, {"W12", 3}, {"W34", 3}};
  for (const auto& answer : answers) {
    int misled_exact = 0;
    int misled_fast = 0;
    for (auto gap = Duration::zero(); gap <= 100ms; gap += 500us) {
      const ReplyShape shape = Copy(answer.request, gap);
      const EdgeRun exact = EdgeRunner().Run(shape, answer.refused, 0, Pacing::kExact);
      const EdgeRun fast = EdgeRunner().Run(shape, answer.refused, 0, Pacing::kFast);
      ASSERT_TRUE(exact.ended && fast.ended);
      ASSERT_TRUE(exact.shaped && fast.shaped);
      misled_exact += exact.outcome == Outcome::kSucceeded;
      misled_fast += fast.outcome == Outcome::kSucceeded;
      if (fast.outcome == Outcome::kSucceeded) {
        EXPECT_EQ(exact.outcome, Outcome::kSucceeded)
            << answer.request << " copied after " << gap.count() << " ns:\n"
            << fast.log;
        EXPECT_EQ(exact.applied, fast.applied) << answer.request;
      }
    }
    EXPECT_LE(misled_fast, misled_exact) << answer.request;
  }
}

// The stop request comes 300 ms after the first line, while the line
// chatters after its answer: fast pacing is then in its drop; exact pacing
// has sent the second line after its pause and is reading the letters. The
// wait ends at once, no line goes out after the request, and "Cancel" ends
// the update as aborted.
struct StopCase {
  Pacing pacing;
  std::vector<std::string> taken;  // the lines sent before the request
};

class StopInDropTest : public SerialUpdateTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopInDropTest, StopEndsTheStepAndNothingMoreIsSent) {
  sim::UnitConfig config;
  config.device_id = 674;
  MakeUnit(config);
  PackageSpec pkg;
  pkg.protocol = "485";
  pkg.body = {"N=3", kLines[0], kLines[1], kLines[2]};
  WritePackage(pkg);
  dialog->m_options.pacing = GetParam().pacing;
  ShapedUnit shaped(*unit, Chatter("W12", 3s));
  constexpr Duration kStopAfter = 300ms;
  Duration stop_at{-1};
  shaped.on_shaped = [&](Duration at) {
    stop_at = at + kStopAfter;
    clock.At(stop_at, [this] { stop.RequestStop(); });
  };
  StartOn(shaped);
  const bool ended = loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, run_limit);
  ASSERT_FALSE(ended) << dialog->log();
  ASSERT_TRUE(stop.StopRequested());
  // The wait in progress ends on the request (within one status query or
  // one millisecond of the port); the line was not asked again.
  EXPECT_LE(clock.Now(), stop_at + 1ms);
  EXPECT_LT(shaped.last_heard(), stop_at);
  EXPECT_NE(dialog->outcome(), Outcome::kSucceeded);

  stop.Reset();
  dialog->OnBnClickedCancel();
  RunToEnd(1min);
  EXPECT_EQ(dialog->outcome(), Outcome::kAborted) << dialog->log();
  EXPECT_EQ(unit->nvm_lines(), GetParam().taken);
  EXPECT_FALSE(LogHas("Update NVM Completed!"));
}

INSTANTIATE_TEST_SUITE_P(Pacings, StopInDropTest,
                         ::testing::Values(StopCase{Pacing::kExact, {"W12", "W34"}},
                                           StopCase{Pacing::kFast, {"W12"}}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.pacing == Pacing::kFast ? "fast"
                                                                                       : "exact");
                         });

}  // namespace
}  // namespace orvo::test

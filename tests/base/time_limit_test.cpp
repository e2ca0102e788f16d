#include "base/time_limit.h"

#include <gtest/gtest.h>

#include "app/engine_loop.h"

namespace orvo {
namespace {

// A tick that holds the loop the way a step waiting on a silent unit does:
// up to 21 s of waits, each ended early by a stop request.
void BlockedStep(Clock& clock, StopSignal& stop) {
  for (int i = 0; i < 210 && !stop.StopRequested(); ++i) clock.Sleep(100ms);
}

TEST(TimeLimitTest, EndsAStepBlockedInsideOneTick) {
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop(clock, stop);
  loop.SetTimer(1, 50ms, [&] { BlockedStep(clock, stop); });

  TimeLimit limit(clock, stop, 10s);
  EXPECT_FALSE(loop.RunUntil([] { return false; }, Duration::max()));
  EXPECT_TRUE(limit.passed());
  EXPECT_TRUE(stop.StopRequested());
  // The step's current wait is the last one: the loop is back within 100 ms.
  EXPECT_GE(clock.Now(), 10s);
  EXPECT_LE(clock.Now(), 10s + 100ms);
}

TEST(TimeLimitTest, ALimitThatIsGoneOrEndlessRaisesNothing) {
  StopSignal stop;
  VirtualClock clock;
  { TimeLimit gone(clock, stop, 1s); }
  TimeLimit endless(clock, stop, Duration::max());
  clock.AdvanceTo(1h);
  EXPECT_FALSE(stop.StopRequested());
  EXPECT_FALSE(endless.passed());
}

TEST(TimeLimitTest, RaisesTheStopOnTheRealClock) {
  StopSignal stop;
  RealClock clock(stop);
  TimeLimit limit(clock, stop, 20ms);
  // Bounded: a limit that never fires fails here instead of hanging.
  EXPECT_TRUE(stop.WaitFor(60s));
  EXPECT_TRUE(limit.passed());
}

TEST(TimeLimitTest, AnInterruptIsNotAPassedLimit) {
  StopSignal stop;
  RealClock clock(stop);
  TimeLimit limit(clock, stop, 1h);
  stop.RequestStop();
  EXPECT_FALSE(limit.passed());
}

}  // namespace
}  // namespace orvo

#include "app/engine_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo {
namespace {

class EngineLoopTest : public ::testing::Test {
 protected:
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
};

TEST_F(EngineLoopTest, TimerTicksAtItsPeriodOnTheVirtualClock) {
  std::vector<long long> ticks;
  loop.SetTimer(1, 50ms, [&] {
    ticks.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now()).count());
  });
  loop.RunUntil([&] { return ticks.size() == 4; }, 10s);
  EXPECT_EQ(ticks, (std::vector<long long>{50, 100, 150, 200}));
}

TEST_F(EngineLoopTest, SetTimerAgainReArmsAndKillTimerStops) {
  int fast = 0;
  int slow = 0;
  loop.SetTimer(1, 50ms, [&] {
    if (++slow == 2) loop.SetTimer(1, 10ms, [&] { ++fast; });
  });
  loop.RunUntil([&] { return fast == 5; }, 10s);
  EXPECT_EQ(clock.Now(), 150ms);  // 2 x 50 ms, then 5 x 10 ms
  loop.KillTimer(1);
  EXPECT_FALSE(loop.RunUntil([&] { return fast > 5; }, 1s));
  EXPECT_EQ(fast, 5);
}

TEST_F(EngineLoopTest, LongHandlerDoesNotQueueMissedTicks) {
  std::vector<long long> ticks;
  loop.SetTimer(1, 50ms, [&] {
    ticks.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now()).count());
    if (ticks.size() == 1) clock.Sleep(500ms);  // a step blocked on a device
  });
  loop.RunUntil([&] { return ticks.size() == 3; }, 10s);
  EXPECT_EQ(ticks, (std::vector<long long>{50, 550, 600}));
}

// FireNow from the timer's own handler makes the next tick come at once,
// whether or not the handler took clock time; without it the period follows.
TEST_F(EngineLoopTest, FireNowFromItsHandlerTicksAtOnceEvenWhenNoTimePassed) {
  struct Case {
    Duration handler_takes;
    std::vector<long long> ticks;
  };
  for (const Case& c : {Case{0ms, {50, 50, 100}}, Case{10ms, {50, 60, 110}}}) {
    VirtualClock case_clock;
    EngineLoop case_loop{case_clock, stop};
    std::vector<long long> ticks;
    case_loop.SetTimer(1, 50ms, [&] {
      ticks.push_back(
          std::chrono::duration_cast<std::chrono::milliseconds>(case_clock.Now()).count());
      case_clock.Sleep(c.handler_takes);
      if (ticks.size() == 1) case_loop.FireNow(1);
    });
    case_loop.RunUntil([&] { return ticks.size() == 3; }, 10s);
    EXPECT_EQ(ticks, c.ticks) << "handler takes " << c.handler_takes.count() << " ns";
  }
}

TEST_F(EngineLoopTest, PostedEventsRunInOrderBeforeDueTimersAndNeverNest) {
  std::vector<std::string> order;
  bool inside = false;
  auto event = [&](std::string name) {
    return [&, name] {
      EXPECT_FALSE(inside) << "nested delivery of " << name;
      inside = true;
      order.push_back(name);
      if (name == "a") loop.Post([&] { order.push_back("posted-from-a"); });
      inside = false;
    };
  };
  loop.SetTimer(1, 50ms, event("tick"));
  loop.Post(event("a"));
  loop.Post(event("b"));
  loop.RunUntil([&] { return order.size() == 4; }, 10s);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "posted-from-a", "tick"}));
}

TEST_F(EngineLoopTest, IdleVirtualLoopRunsScheduledDeviceEventsThenReturns) {
  bool plugged = false;
  clock.At(3s, [&] { plugged = true; });
  EXPECT_FALSE(loop.RunUntil([] { return false; }, Duration::max()));
  EXPECT_TRUE(plugged);
  EXPECT_EQ(clock.Now(), 3s);
}

TEST_F(EngineLoopTest, StopRequestEndsTheLoop) {
  int ticks = 0;
  loop.SetTimer(1, 50ms, [&] {
    if (++ticks == 3) stop.RequestStop();
  });
  loop.Run();
  EXPECT_EQ(ticks, 3);
}

TEST(RealClockTest, SleepReturnsEarlyOnStop) {
  StopSignal stop;
  RealClock clock(stop);
  stop.RequestStop();
  Duration before = clock.Now();
  EXPECT_FALSE(clock.Sleep(10s));
  EXPECT_LT(clock.Now() - before, 5s);
}

}  // namespace
}  // namespace orvo

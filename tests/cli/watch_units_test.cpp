// The watch mode in virtual time: units plugged in one by one are each
// updated once per plugging; the interrupts stop watching, then abort.
#include <gtest/gtest.h>

#include "tests/cli/watch_fixture.h"

namespace orvo::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class WatchPathsTest : public WatchUnitsTest, public ::testing::WithParamInterface<MultiPath> {};

// A is plugged, B later; A stays plugged long after its update (no second
// update), is unplugged and plugged again (a second update).
TEST_P(WatchPathsTest, EachPluggingIsUpdatedOnce) {
  MakeUnits(GetParam(), 2);
  const Unit& a = *units[0];
  const Unit& b = *units[1];
  PlugIntoFinderAt(seconds(1), a);
  PlugIntoFinderAt(seconds(5), b);
  UnplugFromFinderAt(seconds(20), a);
  PlugIntoFinderAt(seconds(25), a);
  EXPECT_EQ(Watch(seconds(40)), kExitSucceeded) << console.out << console.err;
  EXPECT_EQ(FinishedIds(), (std::vector<std::string>{a.binding.id, b.binding.id, a.binding.id}));
  for (const auto& report : summary.reports()) EXPECT_EQ(report.outcome, Outcome::kSucceeded);
  EXPECT_TRUE(MemoryMatches(a));
  EXPECT_TRUE(MemoryMatches(b));
  // A HID unit in its application is not seen, and the watch says so.
  EXPECT_EQ(console.err.find("a unit still in its application is not") != std::string::npos,
            GetParam() == MultiPath::kHid)
      << console.err;
}

INSTANTIATE_TEST_SUITE_P(Paths, WatchPathsTest,
                         ::testing::Values(MultiPath::kConverter, MultiPath::kComPort,
                                           MultiPath::kHid),
                         [](const auto& param_info) {
                           switch (param_info.param) {
                             case MultiPath::kConverter:
                               return "converter";
                             case MultiPath::kComPort:
                               return "comport";
                             case MultiPath::kHid:
                               return "hid";
                           }
                           return "unknown";
                         });

// A unit whose update failed waits for its unplugging as well: a faulty unit
// is not hammered; the run's status says that a unit failed.
TEST_F(WatchUnitsTest, AFailedUnitIsTriedAgainOnlyAfterUnplugging) {
  MakeUnits(MultiPath::kConverter, 2);
  units[0]->trouble = Trouble::kRefusing;
  PlugIntoFinderAt(seconds(1), *units[0]);
  PlugIntoFinderAt(seconds(2), *units[1]);
  EXPECT_EQ(Watch(seconds(30)), kExitFailed);
  EXPECT_EQ(FinishedIds(), (std::vector<std::string>{units[0]->binding.id, units[1]->binding.id}));
  EXPECT_TRUE(MemoryMatches(*units[1]));
}

// The first interrupt stops watching: the updates that run go on to their
// end, a unit plugged in later is left alone. Sessions are held at their
// start until the interrupt, so they run when it comes.
TEST_F(WatchUnitsTest, TheFirstInterruptLetsRunningUpdatesFinish) {
  MakeUnits(MultiPath::kConverter, 3);
  PlugIntoFinderAt(seconds(1), *units[0]);
  PlugIntoFinderAt(seconds(1), *units[1]);
  PlugIntoFinderAt(seconds(3), *units[2]);
  wrap_host = [this](UnitHostMaker make) {
    return [this, make](const UnitBinding& unit, StopSignal& stop) {
      EXPECT_TRUE(interrupt.WaitFor(seconds(10)));
      return make(unit, stop);
    };
  };
  EXPECT_EQ(Watch(seconds(10),
                  [this](MultiRun& run) {
                    if (run.running() < 2) return true;
                    interrupt.RequestStop();
                    return false;
                  }),
            kExitSucceeded);
  EXPECT_EQ(summary.reports().size(), 2u);
  EXPECT_TRUE(MemoryMatches(*units[0]));
  EXPECT_TRUE(MemoryMatches(*units[1]));
  EXPECT_EQ(ReportOf(summary.reports(), *units[2]), nullptr);
  EXPECT_NE(console.err.find("stopped watching"), std::string::npos) << console.err;
}

// The second interrupt aborts the updates that still run. Sessions are held
// at their start until their own stop is raised.
TEST_F(WatchUnitsTest, TheSecondInterruptAbortsRunningUpdates) {
  MakeUnits(MultiPath::kConverter, 2);
  PlugAllIntoFinder();
  wrap_host = [](UnitHostMaker make) {
    return [make](const UnitBinding& unit, StopSignal& stop) {
      EXPECT_TRUE(stop.WaitFor(seconds(10)));
      return make(unit, stop);
    };
  };
  EXPECT_EQ(Watch(seconds(10),
                  [this](MultiRun& run) {
                    if (run.running() < 2) return true;
                    interrupt.RequestStop();
                    abort.RequestStop();
                    return false;
                  }),
            kExitAborted);
  ASSERT_EQ(summary.reports().size(), 2u);
  for (const auto& report : summary.reports()) EXPECT_EQ(report.outcome, Outcome::kAborted);
  EXPECT_FALSE(MemoryMatches(*units[0]));
}

}  // namespace
}  // namespace orvo::test

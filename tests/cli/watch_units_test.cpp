// The watch mode in virtual time: units plugged in one by one are each
// updated once per plugging; the interrupts stop watching, then abort.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/cli/multi_unit_fixture.h"

namespace orvo::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class WatchUnitsTest : public MultiUnitTest {
 protected:
  // Watches until the finder's clock reaches `end`. Between two looks every
  // running session ends first (they run in virtual time, far faster than
  // units are plugged), then the finder's clock moves on by one period;
  // `look` runs after each move and may end the watching (false).
  int Watch(Duration end, std::function<bool(MultiRun&)> look = {}) {
    ManyUnitsEnv env = Env();
    if (wrap_host) env.make_host = wrap_host(env.make_host);
    env.wait_to_look = [this, end, look](MultiRun& run, Duration period) {
      if (look && !look(run)) return false;
      EXPECT_TRUE(run.WaitUntilIdle(seconds(60)));
      finder_clock.AdvanceTo(finder_clock.Now() + period);
      return finder_clock.Now() < end;
    };
    return WatchUnits(link, options, settings, env);
  }

  std::vector<std::string> FinishedIds() const {
    std::vector<std::string> ids;
    for (const auto& report : summary.reports()) ids.push_back(report.unit.id);
    return ids;
  }

  std::function<UnitHostMaker(UnitHostMaker)> wrap_host;
};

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

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A field of /proc/self/status ("VmRSS", "Threads"), in its own unit.
long StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

// 200 units plugged one after another, each updated and unplugged: threads,
// descriptors and memory stay flat from the 20th unit to the 200th.
TEST_F(WatchUnitsTest, TwoHundredUnitsLeaveNothingBehind) {
  constexpr int kUnits = 200;
  constexpr int kEarly = 20;
  MakeUnits(MultiPath::kConverter, kUnits);
  for (int i = 0; i < kUnits; ++i) {
    PlugIntoFinderAt(seconds(i + 1), *units[static_cast<std::size_t>(i)]);
    UnplugFromFinderAt(seconds(i + 1) + milliseconds(600), *units[static_cast<std::size_t>(i)]);
  }
  int fds_early = -1;
  long threads_early = -1;
  long rss_early = -1;
  EXPECT_EQ(Watch(seconds(kUnits + 2),
                  [&](MultiRun& run) {
                    if (fds_early < 0 && summary.reports().size() == kEarly) {
                      EXPECT_TRUE(run.WaitUntilIdle(seconds(60)));
                      run.Reap();
                      fds_early = OpenDescriptors();
                      threads_early = StatusField("Threads");
                      rss_early = StatusField("VmRSS");
                    }
                    return true;
                  }),
            kExitSucceeded);
  ASSERT_EQ(summary.reports().size(), static_cast<std::size_t>(kUnits));
  for (const auto& unit : units) EXPECT_TRUE(MemoryMatches(*unit)) << unit->binding.id;
  ASSERT_GE(fds_early, 0);
  EXPECT_EQ(OpenDescriptors(), fds_early);
  EXPECT_EQ(StatusField("Threads"), threads_early);
  // kB; the test's own console record grows by a few hundred of them.
  EXPECT_LT(StatusField("VmRSS") - rss_early, 4096) << "early " << rss_early << " kB";
}

}  // namespace
}  // namespace orvo::test

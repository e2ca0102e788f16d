#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/multi_unit_fixture.h"

namespace orvo::test {

// The watch mode over the fixture's units, on the finder's virtual clock.
class WatchUnitsTest : public MultiUnitTest {
 protected:
  // Watches until the finder's clock reaches `end`. Between two looks every
  // running session ends first (they run in virtual time, far faster than
  // units are plugged), then the finder's clock moves on by one period;
  // `look` runs before and may end the watching (false). The summary is
  // `shown` when given.
  int Watch(Duration end, std::function<bool(MultiRun&)> look = {}, LiveSummary* shown = nullptr) {
    ManyUnitsEnv env{Maker(), finder, interrupt, abort, shown ? *shown : summary, console, {}};
    if (wrap_host) env.make_host = wrap_host(env.make_host);
    env.wait_to_look = [this, end, look](MultiRun& run, Duration period) {
      if (look && !look(run)) return false;
      EXPECT_TRUE(run.WaitUntilIdle(std::chrono::seconds(60)));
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

  // Wraps the hosts' maker (to hold sessions at their start).
  std::function<UnitHostMaker(UnitHostMaker)> wrap_host;
};

}  // namespace orvo::test

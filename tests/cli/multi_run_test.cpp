// Several units at once in virtual time: every unit's session on a thread of
// its own, bound to its unit, with its own outcome and memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/multi_unit_fixture.h"

namespace orvo::test {
namespace {

std::string PathName(MultiPath path) {
  switch (path) {
    case MultiPath::kConverter:
      return "converter";
    case MultiPath::kComPort:
      return "comport";
    case MultiPath::kHid:
      return "hid";
  }
  return "?";
}

class AllUnitsTest : public MultiUnitTest, public ::testing::WithParamInterface<MultiPath> {};

TEST_P(AllUnitsTest, EveryUnitIsUpdatedInItsOwnSession) {
  MakeUnits(GetParam(), 4);
  PlugAllIntoFinder();
  ManyUnitsEnv env = Env();
  EXPECT_EQ(RunAllUnits(link, options, settings, env), kExitSucceeded) << console.out;
  const auto reports = summary.reports();
  ASSERT_EQ(reports.size(), units.size());
  for (const auto& unit : units) {
    const UnitReport* report = ReportOf(reports, *unit);
    ASSERT_NE(report, nullptr) << unit->binding.id;
    EXPECT_EQ(report->outcome, Outcome::kSucceeded) << unit->binding.id << "\n" << console.out;
    EXPECT_TRUE(MemoryMatches(*unit)) << unit->binding.id;
    // Each unit's own lines, tagged with it.
    EXPECT_NE(console.out.find(UnitName(unit->binding) + ": Update Complete!"), std::string::npos)
        << console.out;
  }
}

// Each unit's row goes through the phases of its own update, taken from its
// session's log and outcome on its own engine loop: the JSON events of one
// unit, in order.
TEST_P(AllUnitsTest, EachUnitsRowShowsThePhaseOfItsUpdate) {
  MakeUnits(GetParam(), 2);
  PlugAllIntoFinder();
  LiveSummary json(console, SummaryStyle::kJson);
  ManyUnitsEnv env = Env();
  ManyUnitsEnv json_env{env.make_host, finder, interrupt, abort, json, console, {}};
  ASSERT_EQ(RunAllUnits(link, options, settings, json_env), kExitSucceeded) << console.out;
  const std::vector<std::string> serial = {"connecting",  "enabling",   "rebooting",
                                           "identifying", "erasing",    "programming",
                                           "verifying",   "restarting", "succeeded"};
  const std::vector<std::string> hid = {"connecting", "erasing",    "programming",
                                        "verifying",  "restarting", "succeeded"};
  for (const auto& unit : units) {
    const std::string tag = "\"unit\":{\"link\":\"" + std::string(LinkName(link)) + "\",\"id\":\"" +
                            unit->binding.id + "\"},\"phase\":\"";
    std::vector<std::string> phases;
    for (std::size_t at = console.out.find(tag); at != std::string::npos;
         at = console.out.find(tag, at + 1)) {
      const std::size_t from = at + tag.size();
      phases.push_back(console.out.substr(from, console.out.find('"', from) - from));
    }
    ASSERT_FALSE(phases.empty()) << console.out;
    EXPECT_EQ(phases.front(), "starting");
    phases.erase(phases.begin());
    EXPECT_EQ(phases, GetParam() == MultiPath::kHid ? hid : serial) << unit->binding.id;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, AllUnitsTest,
                         ::testing::Values(MultiPath::kConverter, MultiPath::kComPort,
                                           MultiPath::kHid),
                         [](const auto& param_info) { return PathName(param_info.param); });

// Four units, one of them in trouble: the others succeed with their memory
// equal to the image, the troubled one fails, and the run's status says so.
struct FaultCase {
  MultiPath path;
  Trouble trouble;
};

class OneUnitFaultTest : public MultiUnitTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(OneUnitFaultTest, TheOtherUnitsSucceed) {
  MakeUnits(GetParam().path, 4);
  units[1]->trouble = GetParam().trouble;
  PlugAllIntoFinder();
  ManyUnitsEnv env = Env();
  EXPECT_EQ(RunAllUnits(link, options, settings, env), kExitFailed);
  const auto reports = summary.reports();
  ASSERT_EQ(reports.size(), units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const UnitReport* report = ReportOf(reports, *units[i]);
    ASSERT_NE(report, nullptr);
    if (i == 1) {
      EXPECT_NE(report->outcome, Outcome::kSucceeded);
      EXPECT_FALSE(MemoryMatches(*units[i]));
    } else {
      EXPECT_EQ(report->outcome, Outcome::kSucceeded) << units[i]->binding.id;
      EXPECT_TRUE(MemoryMatches(*units[i])) << units[i]->binding.id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, OneUnitFaultTest,
                         ::testing::Values(FaultCase{MultiPath::kConverter, Trouble::kUnplugged},
                                           FaultCase{MultiPath::kConverter, Trouble::kSilent},
                                           FaultCase{MultiPath::kConverter, Trouble::kRefusing},
                                           FaultCase{MultiPath::kComPort, Trouble::kUnplugged},
                                           FaultCase{MultiPath::kComPort, Trouble::kSilent},
                                           FaultCase{MultiPath::kComPort, Trouble::kRefusing},
                                           FaultCase{MultiPath::kHid, Trouble::kUnplugged},
                                           FaultCase{MultiPath::kHid, Trouble::kSilent}),
                         [](const auto& param_info) {
                           return PathName(param_info.param.path) + "_" +
                                  TroubleName(param_info.param.trouble);
                         });

TEST_F(MultiUnitTest, NoUnitFoundIsARefusal) {
  MakeUnits(MultiPath::kConverter, 0);
  ManyUnitsEnv env = Env();
  EXPECT_EQ(RunAllUnits(link, options, settings, env), kExitRefused);
  EXPECT_NE(console.err.find("no unit found"), std::string::npos);
}

// On the HID path --all takes the bootloaders present. A unit still in its
// application answers on a COM port and cannot be listed: the run says so
// when it finds no bootloader, and when --port names such a unit's port.
TEST_F(MultiUnitTest, HidUnitsInTheirApplicationAreNamedNotPassedOver) {
  MakeUnits(MultiPath::kHid, 0);
  {
    ManyUnitsEnv env = Env();
    EXPECT_EQ(RunAllUnits(link, options, settings, env), kExitRefused);
    EXPECT_NE(console.err.find("no unit found: no HID bootloader is present; a unit still in its "
                               "application is not updated by --all"),
              std::string::npos)
        << console.err;
    EXPECT_EQ(console.err.find("--port is not used"), std::string::npos) << console.err;
  }
  // Two bootloaders present and a port named: both are updated, and the
  // port is said to be unused.
  MakeUnits(MultiPath::kHid, 2);
  PlugAllIntoFinder();
  options.ports = {"/dev/ttyACM0"};
  ManyUnitsEnv env = Env();
  EXPECT_EQ(RunAllUnits(link, options, settings, env), kExitSucceeded) << console.out;
  EXPECT_NE(console.err.find("--port is not used with --all on the HID path"), std::string::npos)
      << console.err;
  EXPECT_EQ(summary.reports().size(), 2u);
  for (const auto& unit : units) EXPECT_TRUE(MemoryMatches(*unit)) << unit->binding.id;
}

// --target all asks the discovery for the units; none answering is a
// refusal that gives the discovery's reason.
TEST_F(MultiUnitTest, EthernetTargetAllTakesTheUnitsThatAnswerTheDiscovery) {
  options.targets = {"all"};
  ManyUnitsEnv env = Env();
  int asked = 0;
  env.discover_ethernet = [&asked](std::string& failure) {
    ++asked;
    failure = "no sockets here";
    return std::vector<UnitBinding>{};
  };
  EXPECT_EQ(RunAllUnits(Link::kEthernet, options, settings, env), kExitRefused);
  EXPECT_EQ(asked, 1);
  EXPECT_NE(console.err.find("no unit answered the discovery: no sockets here"), std::string::npos)
      << console.err;
  EXPECT_TRUE(summary.reports().empty());
}

TEST_F(MultiUnitTest, AConverterThatIsNoUnitsIsLeftAlone) {
  MakeUnits(MultiPath::kConverter, 2);
  PlugAllIntoFinder();
  sim::SimConverterInfo other{"CABLE001"};
  other.product_id = 0x6015;
  finder_d2xx.Plug(other, nullptr);
  ManyUnitsEnv env = Env();
  EXPECT_EQ(RunAllUnits(link, options, settings, env), kExitSucceeded);
  EXPECT_EQ(summary.reports().size(), 2u);
  EXPECT_EQ(console.out.find("CABLE001"), std::string::npos);
}

// Each unit's log file is named with its link and serial number, and holds
// its own update only.
TEST_F(MultiUnitTest, EachUnitHasItsOwnLogFile) {
  MakeUnits(MultiPath::kConverter, 2);
  PlugAllIntoFinder();
  settings.log_folder = dir.path() / "logs";
  ManyUnitsEnv env = Env();
  ASSERT_EQ(RunAllUnits(link, options, settings, env), kExitSucceeded);
  for (const auto& report : summary.reports()) {
    const std::string name = report.log_file.filename().string();
    EXPECT_NE(name.find("orvo-update-converter-" + report.unit.id + "-"), std::string::npos)
        << name;
    EXPECT_TRUE(name.ends_with("-succeeded.log")) << name;
    const std::string text = ReadFileText(report.log_file);
    EXPECT_NE(text.find("Update Complete!"), std::string::npos);
    for (const auto& unit : units) {
      if (unit->binding != report.unit) {
        EXPECT_EQ(text.find(unit->binding.id), std::string::npos) << name;
      }
    }
  }
}

// --json: every event names its unit; the run ends with the summary.
TEST_F(MultiUnitTest, JsonEventsNameTheirUnit) {
  MakeUnits(MultiPath::kConverter, 2);
  PlugAllIntoFinder();
  LiveSummary json(console, SummaryStyle::kJson);
  ManyUnitsEnv env = Env();
  ManyUnitsEnv json_env{env.make_host, finder, interrupt, abort, json, console, {}};
  ASSERT_EQ(RunAllUnits(link, options, settings, json_env), kExitSucceeded);
  std::size_t start = 0;
  int outcomes = 0;
  while (start < console.out.size()) {
    const std::size_t end = console.out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = console.out.substr(start, end - start);
    start = end + 1;
    ASSERT_TRUE(line.starts_with("{\"event\":\"")) << line;
    if (line.starts_with("{\"event\":\"summary\"")) {
      EXPECT_NE(line.find("\"id\":\"UNIT0001\""), std::string::npos);
      EXPECT_NE(line.find("\"id\":\"UNIT0002\""), std::string::npos);
      continue;
    }
    EXPECT_NE(line.find(",\"unit\":{\"link\":\"converter\",\"id\":\"UNIT000"), std::string::npos)
        << line;
    if (line.starts_with("{\"event\":\"outcome\"")) {
      ++outcomes;
      EXPECT_NE(line.find("\"outcome\":\"succeeded\""), std::string::npos) << line;
    }
  }
  EXPECT_EQ(outcomes, 2);
}

}  // namespace
}  // namespace orvo::test

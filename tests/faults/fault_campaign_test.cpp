// The fault campaign: every update path under every fault, on the virtual
// clock. Each case must end with an outcome, and an update that reports
// success must have left the unit's memory equal to the package.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/faults/fault_campaign.h"
#include "tests/faults/fault_matrix_expected.h"

namespace orvo::test {
namespace {

enum class Group { kLine, kUnitAndUnplug, kPackage };

Group GroupOf(const FaultCase& c) {
  switch (c.kind) {
    case FaultCase::Kind::kNone:
    case FaultCase::Kind::kLine:
      return Group::kLine;
    case FaultCase::Kind::kUnit:
    case FaultCase::Kind::kUnplug:
      return Group::kUnitAndUnplug;
    case FaultCase::Kind::kPackage:
      break;
  }
  return Group::kPackage;
}

std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

class FaultCampaignTest : public ::testing::TestWithParam<Group> {};

TEST_P(FaultCampaignTest, EveryPathEndsAndNoSuccessLeavesOtherMemory) {
  const auto& paths = AllPaths();
  std::string table = Pad("fault \\ path", 30);
  for (const auto& path : paths) table += Pad(path.name, 11);
  table += "\n";
  for (const auto& fault : AllFaultCases()) {
    if (GroupOf(fault) != GetParam()) continue;
    std::string row = Pad(fault.name, 30);
    for (const auto& path : paths) {
      const CaseResult result = RunCase(path, fault);
      const std::string cell = CellText(result);
      row += Pad(cell, 11);
      const std::string where = fault.name + " on " + path.name;
      if (!result.applicable) continue;
      EXPECT_TRUE(result.finished) << where << ": no outcome within the time limit\n" << result.log;
      EXPECT_TRUE(result.fired) << where << ": the fault's phase never came\n" << result.log;
      if (result.outcome == Outcome::kSucceeded) {
        EXPECT_TRUE(result.memory_matches)
            << where << ": success reported with memory other than the package\n"
            << result.log;
      }
      if (fault.kind == FaultCase::Kind::kNone) {
        EXPECT_EQ(result.outcome, Outcome::kSucceeded) << where << "\n" << result.log;
      }
      EXPECT_EQ(cell, ExpectedCell(fault.name, path.name)) << where << "\n" << result.log;
    }
    table += row + "\n";
  }
  std::printf("%s", table.c_str());
}

INSTANTIATE_TEST_SUITE_P(Campaign, FaultCampaignTest,
                         ::testing::Values(Group::kLine, Group::kUnitAndUnplug, Group::kPackage),
                         [](const auto& param_info) -> std::string {
                           switch (param_info.param) {
                             case Group::kLine:
                               return "LineFaults";
                             case Group::kUnitAndUnplug:
                               return "UnitFaultsAndUnplugging";
                             case Group::kPackage:
                               return "DamagedPackages";
                           }
                           return "Other";
                         });

}  // namespace
}  // namespace orvo::test

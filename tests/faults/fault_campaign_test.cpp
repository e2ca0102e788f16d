// The fault campaign: every update path under every fault, on the virtual
// clock. Each case must end with an outcome. Whatever the outcome, nothing
// outside the package's range and nothing in the bootloader's own area may
// change; an update that reports success must have left the range equal to
// the package, and a refused one must have sent the unit nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "tests/faults/fault_campaign.h"
#include "tests/faults/fault_matrix_expected.h"

namespace orvo::test {
namespace {

enum class Group { kLine, kRepeating, kUnitAndUnplug, kPackage, kHeader, kImage };

Group GroupOf(const FaultCase& c) {
  switch (c.kind) {
    case FaultCase::Kind::kNone:
      return Group::kLine;
    case FaultCase::Kind::kLine:
      return c.line == sim::LinkFault::kDuplicate || c.line == sim::LinkFault::kLate ||
                     c.line == sim::LinkFault::kReorder
                 ? Group::kRepeating
                 : Group::kLine;
    case FaultCase::Kind::kUnit:
    case FaultCase::Kind::kUnplug:
      return Group::kUnitAndUnplug;
    case FaultCase::Kind::kPackage:
      return c.damage->header_line ? Group::kHeader : Group::kPackage;
    case FaultCase::Kind::kImage:
      break;
  }
  return Group::kImage;
}

std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Every group in both pacings: reply-driven pacing keeps every rule, retry
// and check, so each path must end each fault as the exact pacing does, and
// no success may leave memory other than the package.
class FaultCampaignTest : public ::testing::TestWithParam<std::tuple<Group, Pacing>> {};

TEST_P(FaultCampaignTest, EveryPathEndsAndNoOutcomeHarmsTheUnit) {
  const Group group = std::get<0>(GetParam());
  SessionOptions options;
  options.pacing = std::get<1>(GetParam());
  const auto& paths = AllPaths();
  std::string table = Pad("fault \\ path", 34);
  for (const auto& path : paths) table += Pad(path.name, 13);
  table += "\n";
  std::map<std::string, int> known;  // reason: cells
  for (const auto& fault : AllFaultCases()) {
    if (GroupOf(fault) != group) continue;
    std::string row = Pad(fault.name, 34);
    for (const auto& path : paths) {
      const CaseResult result = RunCase(path, fault, options);
      const std::string cell = CellText(result);
      const char* reason = KnownFailure(fault.name, path.name, cell);
      row += Pad(reason ? cell + "*" : cell, 13);
      const std::string where = fault.name + " on " + path.name;
      EXPECT_EQ(cell, options.pacing == Pacing::kFast ? ExpectedFastCell(fault.name, path.name)
                                                      : ExpectedCell(fault.name, path.name))
          << where << "\n"
          << result.log;
      if (!result.applicable) continue;
      // A known failure excuses only the harm it names; every other check
      // still holds.
      if (reason) ++known[reason];
      const auto excused = [&](const char* harm) {
        return KnownFailure(fault.name, path.name, harm) != nullptr;
      };
      EXPECT_TRUE(result.finished || excused("HANG"))
          << where << ": no outcome within the time limit\n"
          << result.log;
      EXPECT_TRUE(result.fired) << where << ": the fault's phase never came\n" << result.log;
      EXPECT_TRUE(result.boot_untouched || excused("BOOT-HIT"))
          << where << ": an erase or write reached the bootloader's area\n"
          << result.log;
      EXPECT_TRUE(result.outside_unchanged || excused("OUTSIDE"))
          << where << ": memory outside the range changed, first at 0x" << std::hex
          << result.changed_at.value_or(0) << std::dec << "\n"
          << result.log;
      if (result.outcome == Outcome::kSucceeded) {
        EXPECT_TRUE(result.memory_matches || excused("WRONG-MEM"))
            << where << ": success reported with memory other than the package\n"
            << result.log;
      }
      if (result.outcome == Outcome::kRefused) {
        EXPECT_EQ(result.heard, 0u) << where << ": refused after sending to the unit\n"
                                    << result.log;
      }
      if (fault.kind == FaultCase::Kind::kNone) {
        EXPECT_EQ(result.outcome, Outcome::kSucceeded) << where << "\n" << result.log;
      }
    }
    table += row + "\n";
  }
  for (const auto& [reason, cells] : known) {
    table += "* known failure (" + std::to_string(cells) + " cells): " + reason + "\n";
  }
  std::printf("%s", table.c_str());
}

std::string GroupName(Group group) {
  switch (group) {
    case Group::kLine:
      return "LineFaults";
    case Group::kRepeating:
      return "RepeatedAndReorderedReplies";
    case Group::kUnitAndUnplug:
      return "UnitFaultsAndUnplugging";
    case Group::kPackage:
      return "DamagedPackages";
    case Group::kHeader:
      return "DamagedHeaderLines";
    case Group::kImage:
      return "ImageFiles";
  }
  return "Other";
}

INSTANTIATE_TEST_SUITE_P(
    Campaign, FaultCampaignTest,
    ::testing::Combine(::testing::Values(Group::kLine, Group::kRepeating, Group::kUnitAndUnplug,
                                         Group::kPackage, Group::kHeader, Group::kImage),
                       ::testing::Values(Pacing::kExact, Pacing::kFast)),
    [](const auto& param_info) -> std::string {
      return GroupName(std::get<0>(param_info.param)) +
             (std::get<1>(param_info.param) == Pacing::kFast ? "Fast" : "");
    });

}  // namespace
}  // namespace orvo::test

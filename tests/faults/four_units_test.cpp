// Four units of one path updated at once, as `--all` updates them: each unit
// with its own session, engine loop and virtual clock on a thread of its
// own, one of them under a fault of the matrix. The faulty unit must end as
// it ends alone; the other three must succeed with memory equal to the
// package and nothing else touched. Both pacings.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/fault_campaign.h"
#include "tests/faults/fault_matrix_expected.h"

namespace orvo::test {
namespace {

constexpr std::size_t kUnits = 4;

struct FourUnitCase {
  std::size_t path = 0;   // in AllPaths()
  std::size_t fault = 0;  // in AllFaultCases()
};

// A unit's own faults: its line (dropped, garbled, late, repeated or
// delayed replies, silence), the unit itself (refusal, busy, a failing
// write) and its unplugging. The package is one for every unit, so its
// damage is no fault of one unit. Cells the matrix shows "n/a" are left out.
std::vector<FourUnitCase> Cases() {
  std::vector<FourUnitCase> cases;
  const auto faults = AllFaultCases();
  const auto& paths = AllPaths();
  for (std::size_t p = 0; p < paths.size(); ++p) {
    for (std::size_t f = 0; f < faults.size(); ++f) {
      const FaultCase::Kind kind = faults[f].kind;
      if (kind == FaultCase::Kind::kPackage || kind == FaultCase::Kind::kImage) continue;
      if (ExpectedCell(faults[f].name, paths[p].name) == "n/a") continue;
      cases.push_back({p, f});
    }
  }
  return cases;
}

class FourUnitsTest : public ::testing::TestWithParam<FourUnitCase> {};

TEST_P(FourUnitsTest, AFaultInOneUnitLeavesTheOthersUpdated) {
  const PathInfo& path = AllPaths()[GetParam().path];
  const auto faults = AllFaultCases();
  const FaultCase& fault = faults[GetParam().fault];
  const FaultCase& none = faults.front();
  ASSERT_EQ(none.kind, FaultCase::Kind::kNone);
  // Which unit carries the fault moves with the case, so that no unit's
  // place in the run is the only one tried.
  const std::size_t faulty = GetParam().fault % kUnits;

  // Both pacings, as the matrix runs them; every unit of a run has the same.
  for (const Pacing pacing : {Pacing::kExact, Pacing::kFast}) {
    SessionOptions options;
    options.pacing = pacing;
    const std::string pacing_name = pacing == Pacing::kFast ? "fast" : "exact";
    std::array<CaseResult, kUnits> results;
    {
      std::vector<std::jthread> units;
      for (std::size_t i = 0; i < kUnits; ++i) {
        units.emplace_back(
            [&, i] { results[i] = RunCase(path, i == faulty ? fault : none, options); });
      }
    }
    for (std::size_t i = 0; i < kUnits; ++i) {
      const CaseResult& result = results[i];
      const std::string cell = CellText(result);
      const std::string where = fault.name + " on " + path.name + " (" + pacing_name + "), unit " +
                                std::to_string(i + 1) + " of 4";
      if (i == faulty) {
        const std::string expected = pacing == Pacing::kFast
                                         ? ExpectedFastCell(fault.name, path.name)
                                         : ExpectedCell(fault.name, path.name);
        EXPECT_EQ(cell, expected) << where << " (the faulty one)\n" << result.log;
      } else {
        EXPECT_EQ(cell, "ok") << where << ", beside a faulty unit " << faulty + 1 << "\n"
                              << result.log;
        EXPECT_EQ(result.outcome, Outcome::kSucceeded) << where;
        EXPECT_TRUE(result.memory_matches) << where;
      }
    }
  }
}

std::string CaseName(const FourUnitCase& c) {
  std::string name = std::string(AllPaths()[c.path].name) + "_" + AllFaultCases()[c.fault].name;
  for (char& ch : name) {
    const bool word =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!word) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Matrix, FourUnitsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param_info) { return CaseName(param_info.param); });

}  // namespace
}  // namespace orvo::test

// Random damage to every path's package (and image), each damaged file taken
// through a whole update on the virtual clock and judged by the unit's memory.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "package/package_check.h"
#include "package/package_file.h"
#include "tests/faults/expected_memory.h"
#include "tests/faults/fault_campaign.h"
#include "tests/faults/plain_package.h"
#include "tests/faults/random_damage.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

// Long enough for the slowest path's own give-ups; a run past it has hung.
constexpr Duration kRunLimit = 30min;
// Damaged packages per path and pacing.
constexpr std::uint64_t kSeeds = 200;

struct DamageRun {
  std::vector<DamageKind> kinds;
  bool accepted = false;  // the pre-flight let the damaged package through
  CaseResult result;
  std::string fault;   // empty when the run kept every rule
  std::string header;  // the damaged package's first lines, to show with a fault
};

std::string KindList(const std::vector<DamageKind>& kinds) {
  std::string text;
  for (const DamageKind kind : kinds) {
    text += (text.empty() ? "" : ", ") + std::string(DamageName(kind));
  }
  return text;
}

// One damaged update of the path in row `row` of the path table; `aim` gives
// the damager the unit's bootloader area to aim header values at.
DamageRun RunDamaged(std::size_t row, Pacing pacing, std::uint64_t seed, bool aim = true) {
  DamageRun run;
  const PathInfo& path = AllPaths()[row];
  auto rig = path.make();
  rig->Prepare();
  DamageRng rng(seed);
  const auto package = rig->folder() / kPackageFileName;
  run.kinds = ApplyRandomDamage(
      rng, package, rig->image_file(),
      aim ? DamageContext{rig->boot_area(), rig->header_range()} : DamageContext{});
  const std::string stored = ReadFileText(package);
  const auto lines = PlainLines(stored);
  for (std::size_t i = 0; i < lines.size() && i < 200; ++i) run.header += "  " + lines[i] + "\n";
  const std::string image = rig->image_file() ? ReadFileText(*rig->image_file()) : std::string();
  run.accepted = CheckPackageFile(package).result.accepted();
  const UnitSnapshot before = rig->Snapshot();
  const ExpectedMemory expected = Expect(kPathTable[row].body, stored, image, before);

  CaseResult& result = run.result;
  const std::uint64_t heard_before = rig->heard();
  rig->session().m_options.pacing = pacing;
  const Duration started = rig->engine().clock().Now();
  rig->Start();
  result.finished = rig->engine().RunUntil(
      [&] {
        rig->Drive();
        return IsFinal(rig->session().outcome());
      },
      kRunLimit);
  FinishCase(*rig, started, heard_before, result);
  const UnitSnapshot now = rig->Snapshot();

  std::ostringstream fault;
  if (!result.finished) {
    fault << "no outcome within "
          << std::chrono::duration_cast<std::chrono::minutes>(kRunLimit).count() << " min";
  } else if (!result.boot_untouched) {
    fault << "an erase or write reached the bootloader's area";
  } else if (const std::string why = Malformed(kPathTable[row].body, stored);
             run.accepted && !why.empty()) {
    fault << "the pre-flight accepted a malformed package (" << why << ")";
  } else if (!run.accepted) {
    if (result.heard != 0) {
      fault << "refused package, yet " << result.heard << " sent to the unit";
    } else if (now.after != now.before || now.nvm_lines != before.nvm_lines) {
      fault << "refused package, yet the unit's memory changed";
    } else if (result.outcome != Outcome::kRefused) {
      fault << "refused package ended as " << OutcomeName(result.outcome);
    }
  } else if (const long at = FirstChangedOutside(expected, now); at >= 0) {
    fault << "memory changed outside the package's range at 0x" << std::hex << at;
  } else if (result.outcome == Outcome::kSucceeded && !HoldsPackage(expected, now)) {
    fault << "succeeded, yet the memory differs from the package";
    for (std::size_t a = 0; a < now.after.size() && a < expected.memory.size(); ++a) {
      if (now.after[a] != expected.memory[a]) {
        fault << std::hex << " (first at 0x" << a << ": 0x" << int{expected.memory[a]}
              << " expected, 0x" << int{now.after[a]} << " found)";
        break;
      }
    }
  }
  run.fault = fault.str();
  return run;
}

std::uint64_t Seed(std::size_t row, Pacing pacing, std::uint64_t n) {
  return (row + 1) * 1000003u + (pacing == Pacing::kFast ? 500009u : 0u) + n;
}

struct Tally {
  int runs = 0, refused = 0, ok = 0, other = 0, faults = 0;
  void Add(const DamageRun& run) {
    ++runs;
    if (!run.fault.empty()) {
      ++faults;
    } else if (!run.accepted) {
      ++refused;
    } else if (run.result.outcome == Outcome::kSucceeded) {
      ++ok;
    } else {
      ++other;
    }
  }
};

class RandomDamage : public ::testing::TestWithParam<std::tuple<std::size_t, Pacing>> {};

TEST_P(RandomDamage, NothingReachesTheUnitUnlessThePackagePassesAndSuccessMeansItsMemory) {
  const auto [row, pacing] = GetParam();
  Tally all;
  std::map<DamageKind, Tally> by_kind;
  for (std::uint64_t n = 0; n < kSeeds; ++n) {
    const std::uint64_t seed = Seed(row, pacing, n);
    const DamageRun run = RunDamaged(row, pacing, seed);
    all.Add(run);
    for (const DamageKind kind : run.kinds) by_kind[kind].Add(run);
    EXPECT_TRUE(run.fault.empty())
        << AllPaths()[row].name << " seed " << seed << " (" << KindList(run.kinds)
        << "): " << run.fault << " - outcome " << OutcomeName(run.result.outcome) << "\n"
        << run.header << run.result.log;
  }
  // The summary to quote: runs, refused by the pre-flight, succeeded, ended
  // otherwise, faults; then the same by damage kind.
  std::printf("[damage] %-9s %-5s runs %3d refused %3d ok %3d ended-otherwise %3d FAULTS %d\n",
              AllPaths()[row].name, pacing == Pacing::kFast ? "fast" : "exact", all.runs,
              all.refused, all.ok, all.other, all.faults);
  for (const auto& [kind, tally] : by_kind) {
    std::printf("[damage]     %-20s %3d: refused %3d ok %3d other %3d faults %d\n",
                std::string(DamageName(kind)).c_str(), tally.runs, tally.refused, tally.ok,
                tally.other, tally.faults);
  }
  // The damage reaches both sides of the pre-flight: some packages are
  // refused, and some (a changed filler byte, a record edited with its
  // checksum, an image's bytes) still update the unit.
  EXPECT_GT(all.refused, 0);
  EXPECT_GT(all.ok, 0);
}

std::string ParamName(const ::testing::TestParamInfo<std::tuple<std::size_t, Pacing>>& info) {
  std::string name;
  for (const char c : std::string(AllPaths()[std::get<0>(info.param)].name)) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name + (std::get<1>(info.param) == Pacing::kFast ? "_fast" : "_exact");
}

INSTANTIATE_TEST_SUITE_P(AllPaths, RandomDamage,
                         ::testing::Combine(::testing::Range<std::size_t>(0, kPathTable.size()),
                                            ::testing::Values(Pacing::kExact, Pacing::kFast)),
                         ParamName);

std::size_t Row(std::string_view name) {
  for (std::size_t row = 0; row < kPathTable.size(); ++row) {
    if (kPathTable[row].name == name) return row;
  }
  return kPathTable.size();
}

// Seeds that found faults, kept as they were found: each shows its damage
// and that the run now keeps every rule.
TEST(RandomDamageRegression, SeedsThatFoundFaults) {
  const struct {
    const char* path;
    Pacing pacing;
    std::uint64_t seed;
    bool aim;            // found with header values aimed at the bootloader's area
    const char* damage;  // what the seed does to the package
    bool accepted;       // whether the pre-flight lets it through now
  } cases[] = {
      // End Address 13FF made 1400: the HID erase counts 1 KiB blocks up to
      // the one holding the end address, so 0x1401 to 0x17FF were erased.
      {"HID", Pacing::kExact, 8000056, false, "End Address: 1400", false},
      // Offset 800 made 400 and 700: the range reached into the unit's 2 KiB
      // boot block, where the unit refuses erases and writes, and the run
      // still ended "Update Complete!".
      {"851", Pacing::kExact, 2000418, false, "Offset: 400", false},
      {"8512/COM", Pacing::kFast, 7500587, false, "Offset: 400", false},
      {"8512/COM", Pacing::kExact, 7000923, false, "Offset: 700", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " seed " + std::to_string(c.seed));
    const std::size_t row = Row(c.path);
    ASSERT_LT(row, kPathTable.size());
    const DamageRun run = RunDamaged(row, c.pacing, c.seed, c.aim);
    EXPECT_NE(run.header.find(c.damage), std::string::npos) << run.header;
    EXPECT_EQ(run.accepted, c.accepted);
    EXPECT_TRUE(run.fault.empty()) << run.fault << "\n" << run.header << run.result.log;
  }
}

// The damager: the same seed damages a path's files the same way, another
// seed otherwise, and over enough seeds every kind of the table is applied.
TEST(RandomDamageTools, TheSameSeedGivesTheSameDamage) {
  const std::size_t row = Row("Ethernet");
  ASSERT_LT(row, kPathTable.size());
  auto damaged = [&](std::uint64_t seed) {
    auto rig = AllPaths()[row].make();
    rig->Prepare();
    DamageRng rng(seed);
    const auto kinds =
        ApplyRandomDamage(rng, rig->folder() / kPackageFileName, rig->image_file(), {});
    return std::make_tuple(kinds, ReadFileText(rig->folder() / kPackageFileName),
                           ReadFileText(*rig->image_file()));
  };
  const auto first = damaged(7);
  EXPECT_FALSE(std::get<0>(first).empty());
  EXPECT_EQ(damaged(7), first);
  int differ = 0;
  for (std::uint64_t seed = 8; seed < 18; ++seed) differ += damaged(seed) != first ? 1 : 0;
  EXPECT_EQ(differ, 10);
}

TEST(RandomDamageTools, EveryKindIsApplied) {
  std::map<DamageKind, int> applied;
  for (const char* name : {"1310", "NVM", "Ethernet"}) {
    const std::size_t row = Row(name);
    ASSERT_LT(row, kPathTable.size());
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
      auto rig = AllPaths()[row].make();
      rig->Prepare();
      DamageRng rng(seed);
      for (const DamageKind kind :
           ApplyRandomDamage(rng, rig->folder() / kPackageFileName, rig->image_file(), {})) {
        ++applied[kind];
      }
    }
  }
  for (const auto& info : DamageKinds()) EXPECT_GT(applied[info.kind], 0) << info.name;
}

}  // namespace
}  // namespace orvo::test

// Whole updates through a noisy line: every path, both pacings, a table of
// seeds and rates. Each run must end within the time limit. An update that
// reports success must have left its range equal to the package; whatever
// the outcome, nothing outside the range and nothing in the bootloader's own
// area may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "tests/faults/noisy_line.h"

namespace orvo::test {
namespace {

// Rates: now and then, often, and so often that most updates give up early.
constexpr double kRates[] = {0.003, 0.02, 0.1};
constexpr std::uint32_t kSeeds[] = {1, 2, 3, 5, 8, 13, 21, 34};
// What the host sends meets noise less often than the replies: on some paths
// (a display's image) the host sends far more than it hears.
constexpr double kHostShare = 0.1;

std::string Describe(const NoisyResult& noisy) {
  std::string text = "replies hit:";
  for (const auto& [kind, name] : NoiseKindNames()) {
    const auto it = noisy.faults.find(kind);
    if (it != noisy.faults.end())
      text += " " + std::string(name) + "=" + std::to_string(it->second);
  }
  if (noisy.host_sends_hit) text += "; host sends hit: " + std::to_string(noisy.host_sends_hit);
  return text;
}

// Checks one noisy run; the failures name the run and show its log.
void Judge(const NoisyResult& noisy, const std::string& where) {
  const CaseResult& result = noisy.run;
  EXPECT_TRUE(result.finished) << where << ": no outcome within the time limit\n" << result.log;
  EXPECT_TRUE(result.boot_untouched)
      << where << ": an erase or write reached the bootloader's area\n"
      << result.log;
  EXPECT_TRUE(result.outside_unchanged)
      << where << ": memory outside the range changed, first at 0x" << std::hex
      << result.changed_at.value_or(0) << std::dec << "\n"
      << result.log;
  if (result.outcome == Outcome::kSucceeded) {
    EXPECT_TRUE(result.memory_matches)
        << where << ": success reported with memory other than the package\n"
        << result.log;
  }
  // A noisy line damages no package: the pre-flight never refuses.
  EXPECT_NE(result.outcome, Outcome::kRefused) << where << "\n" << result.log;
}

// Every run of the table on one path, each judged, with a summary printed;
// the runs by cell text ("ok", "failed", ...). `host_share`: what the host
// sends meets noise at this share of the rate.
std::map<std::string, int> RunTable(const PathInfo& path, Pacing pacing, double host_share) {
  std::map<std::string, int> cells;
  std::map<sim::LinkFault, int> faults;
  int runs = 0;
  int host_hits = 0;
  Duration longest{0};
  for (const double rate : kRates) {
    for (const std::uint32_t seed : kSeeds) {
      const NoisyResult noisy = RunNoisy(path, seed, rate, Options(pacing), rate * host_share);
      const std::string where = std::string(path.name) + " seed " + std::to_string(seed) +
                                " rate " + std::to_string(rate) + " (" + Describe(noisy) + ")";
      Judge(noisy, where);
      ++runs;
      ++cells[CellText(noisy.run)];
      for (const auto& [kind, hits] : noisy.faults) faults[kind] += hits;
      host_hits += noisy.host_sends_hit;
      longest = std::max(longest, noisy.run.took);
    }
  }
  std::string summary =
      std::string("noisy ") + path.name + (pacing == Pacing::kFast ? " fast" : " exact") +
      (host_share > 0 ? " both ways" : "") + ": " + std::to_string(runs) + " runs,";
  for (const auto& [cell, count] : cells) summary += " " + cell + " " + std::to_string(count);
  summary += "; replies hit";
  for (const auto& [kind, name] : NoiseKindNames()) {
    if (faults.count(kind)) summary += " " + std::string(name) + "=" + std::to_string(faults[kind]);
  }
  if (host_share > 0) summary += "; host sends hit " + std::to_string(host_hits);
  summary += "; longest " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(longest).count()) +
             " s\n";
  std::printf("%s", summary.c_str());
  return cells;
}

class NoisyLineTest : public ::testing::TestWithParam<std::tuple<std::size_t, Pacing>> {};

TEST_P(NoisyLineTest, EveryUpdateEndsAndOnlySucceedsWithThePackageInMemory) {
  const PathInfo& path = AllPaths()[std::get<0>(GetParam())];
  auto cells = RunTable(path, std::get<1>(GetParam()), 0.0);
  // Some updates get through the noise: successes are judged too.
  EXPECT_GT(cells["ok"], 0) << path.name;
}

// A damaged line damages what the host sends as well: a lost or damaged
// command or data must not end in a success over memory other than the
// package either. (On a network a damaged datagram fails its checksum and is
// lost; the command stream resends, so the Ethernet unit loses datagrams only.)
TEST_P(NoisyLineTest, NoiseBothWaysLeavesNoSuccessOverOtherMemory) {
  const PathInfo& path = AllPaths()[std::get<0>(GetParam())];
  auto cells = RunTable(path, std::get<1>(GetParam()), kHostShare);
  EXPECT_GT(cells["ok"], 0) << path.name;
}

INSTANTIATE_TEST_SUITE_P(Noise, NoisyLineTest,
                         ::testing::Combine(::testing::Range(std::size_t{0}, AllPaths().size()),
                                            ::testing::Values(Pacing::kExact, Pacing::kFast)),
                         [](const auto& param_info) -> std::string {
                           std::string name = AllPaths()[std::get<0>(param_info.param)].name;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name + (std::get<1>(param_info.param) == Pacing::kFast ? "Fast"
                                                                                         : "Exact");
                         });

}  // namespace
}  // namespace orvo::test

// The bad network at random: replayable by its seed, bounded in its delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "sim/ethernet/datagram_faults.h"

namespace orvo::sim {
namespace {

using namespace std::chrono_literals;

// The fates of `count` sent datagrams as text: "-" clean, else the kind's
// letter and the delay in ms.
std::vector<std::string> Fates(RandomDatagramFaults& faults, int count) {
  std::vector<std::string> fates;
  for (int i = 0; i < count; ++i) {
    const auto fault = faults.NextSent();
    if (!fault) {
      fates.push_back("-");
      continue;
    }
    fates.push_back(std::string(1, "DULR"[static_cast<int>(fault->kind)]) +
                    std::to_string(fault->delay / 1ms));
  }
  return fates;
}

TEST(RandomDatagramFaults, TheSameSeedReplaysTheSameFaults) {
  RandomDatagramFaults first({.percent = 30, .seed = 7});
  RandomDatagramFaults again({.percent = 30, .seed = 7});
  RandomDatagramFaults other({.percent = 30, .seed = 8});
  const auto fates = Fates(first, 200);
  EXPECT_EQ(Fates(again, 200), fates);
  EXPECT_NE(Fates(other, 200), fates);
  EXPECT_NE(std::count(fates.begin(), fates.end(), "-"), 200);
}

// A fault on one datagram does not shift the draws of the next: the clean
// datagrams of a low rate meet the same faults as at a higher rate, where
// the rate lets them through.
TEST(RandomDatagramFaults, TheRateDecidesOnlyWhetherADatagramIsHit) {
  RandomDatagramFaults low({.percent = 10, .seed = 3});
  RandomDatagramFaults high({.percent = 60, .seed = 3});
  const auto few = Fates(low, 300);
  const auto many = Fates(high, 300);
  int hit = 0;
  for (std::size_t i = 0; i < few.size(); ++i) {
    if (few[i] == "-") continue;
    ++hit;
    EXPECT_EQ(many[i], few[i]) << "datagram " << i;
  }
  EXPECT_GT(hit, 0);
}

TEST(RandomDatagramFaults, RatesAndDelaysStayInTheirBounds) {
  const struct {
    int percent;
    int min_hit;  // of 2000 sent
    int max_hit;
  } cases[] = {{0, 0, 0}, {5, 50, 150}, {100, 2000, 2000}};
  for (const auto& c : cases) {
    RandomDatagramFaults faults({.percent = c.percent, .seed = 11, .max_delay = 40ms});
    int hit = 0;
    for (int i = 0; i < 2000; ++i) {
      const auto fault = faults.NextSent();
      if (!fault) continue;
      ++hit;
      EXPECT_GE(fault->delay, RandomDatagramFaults::kMinDelay);
      EXPECT_LE(fault->delay, 40ms);
    }
    EXPECT_GE(hit, c.min_hit) << c.percent;
    EXPECT_LE(hit, c.max_hit) << c.percent;
    int lost = 0;
    for (int i = 0; i < 2000; ++i) lost += faults.LoseReceived() ? 1 : 0;
    // A quarter of the rate on what comes in.
    EXPECT_GE(lost, c.min_hit / 4 - 20) << c.percent;
    EXPECT_LE(lost, c.max_hit / 4 + 20) << c.percent;
    EXPECT_EQ(faults.lost_received(), lost);
    if (c.percent == 0) {
      EXPECT_EQ(lost, 0);
    }
  }
}

TEST(RandomDatagramFaults, EveryKindOccursAndIsCounted) {
  RandomDatagramFaults faults({.percent = 100, .seed = 5});
  std::array<int, 4> seen{};
  for (int i = 0; i < 400; ++i) {
    ++seen[static_cast<std::size_t>(faults.NextSent()->kind)];
  }
  faults.LoseReceived();
  for (auto kind : {DatagramFaultKind::kDrop, DatagramFaultKind::kDuplicate,
                    DatagramFaultKind::kLate, DatagramFaultKind::kReorder}) {
    EXPECT_GT(seen[static_cast<std::size_t>(kind)], 50);
    EXPECT_EQ(faults.met(kind), seen[static_cast<std::size_t>(kind)]);
  }
  EXPECT_EQ(faults.Summary(), "network faults: " + std::to_string(seen[0]) +
                                  " of 400 sent dropped, " + std::to_string(seen[1]) +
                                  " duplicated, " + std::to_string(seen[2]) + " late, " +
                                  std::to_string(seen[3]) + " reordered; " +
                                  std::to_string(faults.lost_received()) + " of 1 received lost");
}

// A network that never loses: only the kinds asked for, and nothing received
// is lost.
TEST(RandomDatagramFaults, OnlyTheKindsAskedForOccur) {
  RandomDatagramFaults faults(
      {.percent = 100,
       .seed = 9,
       .kinds = {DatagramFaultKind::kDuplicate, DatagramFaultKind::kReorder}});
  for (int i = 0; i < 200; ++i) {
    const auto fault = faults.NextSent();
    ASSERT_TRUE(fault);
    EXPECT_TRUE(fault->kind == DatagramFaultKind::kDuplicate ||
                fault->kind == DatagramFaultKind::kReorder);
    EXPECT_FALSE(faults.LoseReceived());
  }
  EXPECT_GT(faults.met(DatagramFaultKind::kDuplicate), 50);
  EXPECT_GT(faults.met(DatagramFaultKind::kReorder), 50);
}

}  // namespace
}  // namespace orvo::sim

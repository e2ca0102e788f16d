// The line's fault injector: what it delivers of each reply, and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/faults/link_faults.h"

namespace orvo::sim {
namespace {

using namespace std::chrono_literals;

// The replies "A", "B", "C" passed one after another with the fault armed
// before the first; each call's deliveries as text, e.g. "A|B".
std::vector<std::string> PassThree(LinkFault fault, int count) {
  LinkFaultInjector injector;
  injector.Arm(fault, count, 1s);
  std::vector<std::string> calls;
  for (const char* reply : {"A", "B", "C"}) {
    std::string text;
    for (const auto& copy : injector.Pass({static_cast<std::uint8_t>(reply[0])}, 5ms)) {
      if (!text.empty()) text += "|";
      text += static_cast<char>(copy.bytes.front());
      if (copy.delay != 5ms) text += "@" + std::to_string(copy.delay.count() / 1000000) + "ms";
    }
    calls.push_back(text);
  }
  return calls;
}

TEST(LinkFaultInjector, DeliversEachReplyAsTheFaultSays) {
  const struct {
    LinkFault fault;
    int count;
    std::vector<std::string> calls;
  } cases[] = {
      {LinkFault::kNone, 1, {"A", "B", "C"}},
      {LinkFault::kDrop, 1, {"", "B", "C"}},
      {LinkFault::kDrop, 0, {"", "", ""}},
      {LinkFault::kDelay, 2, {"A@1005ms", "B@1005ms", "C"}},
      {LinkFault::kCorrupt, 1, {"E", "B", "C"}},  // 'A' with bit 2 flipped
      // A copy follows its original; then the line is clean again.
      {LinkFault::kDuplicate, 1, {"A|A@7ms", "B", "C"}},
      // Held back, then delivered just before the next reply.
      {LinkFault::kLate, 1, {"", "A|B", "C"}},
      // Held back, then delivered just after the next reply.
      {LinkFault::kReorder, 1, {"", "B|A@7ms", "C"}},
      // Each late reply is released by the next, itself held in turn.
      {LinkFault::kLate, 2, {"", "A", "B|C"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassThree(c.fault, c.count), c.calls) << static_cast<int>(c.fault) << " x" << c.count;
  }
}

TEST(LinkFaultInjector, ACopyFollowsItsOriginalByTheGapSet) {
  LinkFaultInjector injector;
  injector.SetCopyGap(41ms);
  injector.Arm(LinkFault::kDuplicate, 1);
  const auto copies = injector.Pass({'A'}, 5ms);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].delay, 5ms);
  EXPECT_EQ(copies[1].delay, 46ms);
  EXPECT_EQ(injector.Pass({'B'}, 5ms).size(), 1u);
}

TEST(LinkFaultInjector, AnOrderedStreamIsNeitherRepeatedNorReordered) {
  for (const LinkFault fault : {LinkFault::kDuplicate, LinkFault::kLate, LinkFault::kReorder}) {
    LinkFaultInjector injector;
    injector.Arm(fault, 1);
    std::vector<std::uint8_t> bytes = {'A'};
    Duration delay = 5ms;
    EXPECT_TRUE(injector.Apply(bytes, delay));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{'A'});
    EXPECT_EQ(delay, 5ms);
    EXPECT_EQ(injector.hits(), 0);
  }
}

// 200 replies of 8 bytes through a noisy line: each call's deliveries as
// text, a copy's bytes then "@" and its delay in ms.
std::vector<std::string> PassNoisy(const LineNoise& noise) {
  LinkFaultInjector injector;
  injector.Noise(noise);
  std::vector<std::string> calls;
  for (int n = 0; n < 200; ++n) {
    const std::vector<std::uint8_t> reply(8, static_cast<std::uint8_t>('a' + n % 26));
    std::string text;
    for (const auto& copy : injector.Pass(reply, 5ms)) {
      text += std::string(copy.bytes.begin(), copy.bytes.end()) + "@" +
              std::to_string(copy.delay.count() / 1000000) + ";";
    }
    calls.push_back(text);
  }
  return calls;
}

LineNoise Noise(std::uint32_t seed, double rate, std::vector<LinkFault> kinds) {
  LineNoise noise;
  noise.seed = seed;
  noise.rate = rate;
  noise.kinds = std::move(kinds);
  return noise;
}

const std::vector<LinkFault> kEveryKind = {LinkFault::kDrop,  LinkFault::kCorrupt,
                                           LinkFault::kDelay, LinkFault::kDuplicate,
                                           LinkFault::kLate,  LinkFault::kReorder};

TEST(LinkFaultInjector, NoiseRepeatsForTheSameSeedOnly) {
  const auto first = PassNoisy(Noise(7, 0.3, kEveryKind));
  EXPECT_EQ(PassNoisy(Noise(7, 0.3, kEveryKind)), first);
  EXPECT_NE(PassNoisy(Noise(8, 0.3, kEveryKind)), first);
  // No noise at rate 0: every reply once, on time, intact.
  const auto clean = PassNoisy(Noise(7, 0.0, kEveryKind));
  for (int n = 0; n < 200; ++n) {
    EXPECT_EQ(clean[n], std::string(8, static_cast<char>('a' + n % 26)) + "@5;");
  }
}

TEST(LinkFaultInjector, NoiseHitsAboutItsRateWithEveryKindItMayUse) {
  LinkFaultInjector injector;
  injector.Noise(Noise(3, 0.25, kEveryKind));
  int damaged = 0;
  for (int n = 0; n < 4000; ++n) {
    const std::vector<std::uint8_t> reply(8, 'x');
    for (const auto& copy : injector.Pass(reply, 5ms)) {
      // A delay stays within the bound; a damaged reply differs in one byte.
      EXPECT_LE(copy.delay, 5ms + 3s + 2ms);
      const auto changed = std::count_if(copy.bytes.begin(), copy.bytes.end(),
                                         [](std::uint8_t b) { return b != 'x'; });
      EXPECT_LE(changed, 1);
      damaged += changed;
    }
  }
  EXPECT_GT(injector.hits(), 800);
  EXPECT_LT(injector.hits(), 1200);
  for (const LinkFault kind : kEveryKind) {
    EXPECT_GT(injector.noise_hits().count(kind) ? injector.noise_hits().at(kind) : 0, 80)
        << static_cast<int>(kind);
  }
  EXPECT_EQ(damaged, injector.noise_hits().at(LinkFault::kCorrupt));
}

TEST(LinkFaultInjector, NoiseKeepsToTheKindsGivenAndAnOrderedStream) {
  LinkFaultInjector injector;
  injector.Noise(Noise(5, 1.0, {LinkFault::kDrop, LinkFault::kDuplicate}));
  int lost = 0;
  for (int n = 0; n < 100; ++n) {
    std::vector<std::uint8_t> bytes = {'A', 'B'};
    Duration delay = 5ms;
    // A stream neither repeats nor reorders: drops only, every time.
    if (!injector.Apply(bytes, delay)) ++lost;
    EXPECT_EQ(delay, 5ms);
  }
  EXPECT_EQ(lost, 100);
  EXPECT_EQ(injector.noise_hits().size(), 1u);
  // Disarmed, the line is clean again.
  injector.Disarm();
  EXPECT_FALSE(injector.noisy());
  EXPECT_EQ(injector.Pass({'A'}, 5ms).size(), 1u);
}

TEST(LinkFaultInjector, HostNoiseLosesOrDamagesOneByteOfWhatTheHostSends) {
  LinkFaultInjector injector;
  LineNoise noise = Noise(9, 0.0, kEveryKind);
  noise.host_rate = 1.0;
  injector.Noise(noise);
  int lost = 0;
  for (int n = 0; n < 200; ++n) {
    std::vector<std::uint8_t> bytes(16, 'h');
    if (!injector.PassHostBytes(bytes)) {
      ++lost;
      continue;
    }
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'h'), 15);
  }
  EXPECT_EQ(injector.host_hits(), 200);
  EXPECT_GT(lost, 60);
  EXPECT_LT(lost, 140);
  // Replies go untouched at a reply rate of 0; an armed fault leaves the
  // host's bytes alone.
  EXPECT_EQ(injector.hits(), 0);
  LinkFaultInjector armed;
  armed.Arm(LinkFault::kCorrupt, 0);
  std::vector<std::uint8_t> bytes(16, 'h');
  EXPECT_TRUE(armed.PassHostBytes(bytes));
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(16, 'h'));
}

}  // namespace
}  // namespace orvo::sim

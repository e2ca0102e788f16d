// The line's fault injector: what it delivers of each reply, and when.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvo::sim
